#ifndef ZEQ_SOURCETABLE_H
#define ZEQ_SOURCETABLE_H

#include <QString>
#include <QStringList>

// Download of a caster's NTRIP source table, with a cache per caster host and
// port shared by the whole process (the source-table dialog of the window
// forwards here). The download runs outside the cache lock; it is bounded to
// 16 MiB and 60 s, and one that yields no line leaves the cache as it was.
class zeqSourceTable {
 public:
  // 0: lines from the cache or an answer was read; -1: no connection or the
  // request could not be written. Honours the calling thread's interruption
  // request.
  static int fetchSourceTable(const QString& casterHost, int casterPort, QStringList& allLines,
                              bool alwaysRead);
};

#endif
