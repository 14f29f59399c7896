#ifndef ZEQ_FILECLAIMS_H
#define ZEQ_FILECLAIMS_H

#include <QString>

// The file names that live writers hold, process-wide, so that two streams
// never write (and empty) one file. An owner holds one name at a time.
class zeqFileClaims {
 public:
  // Claims path for owner unless another owner holds it; the owner's earlier
  // name is released.
  static bool claim(const QString& path, const void* owner);
  static void release(const void* owner);
};

#endif
