#ifndef ZEQ_TESTS_FULLFILESYSTEM_H
#define ZEQ_TESTS_FULLFILESYSTEM_H

#include <QString>
#include <QTemporaryDir>
#include <sys/resource.h>

// A directory whose file system runs full on demand, for the writers of
// this process: a small tmpfs mounted there where the host allows it (root
// with mount rights), else a file-size limit of this process, beyond which
// writes fail with EFBIG (SIGXFSZ is ignored while the fixture lives).
class FullFileSystem {
 public:
  FullFileSystem();
  ~FullFileSystem();
  FullFileSystem(const FullFileSystem&) = delete;
  FullFileSystem& operator=(const FullFileSystem&) = delete;

  QString path() const { return dir.path(); }
  bool isTmpfs() const { return mounted; }
  // From now on a write into the directory fails, possibly after a part of
  // it has found room.
  void fill();
  // The space returns.
  void release();

 private:
  QTemporaryDir dir;
  bool mounted = false;
  bool limited = false;
  struct rlimit savedLimit {};
  void (*savedHandler)(int) = nullptr;
};

#endif
