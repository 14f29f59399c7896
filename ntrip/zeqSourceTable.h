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

  // The fields of a table line (";"-separated, counted from 0, empty ones
  // kept), without its line end.
  static QStringList recordFields(const QString& line);
  // Field index of the STR record of mountpoint, or of the NET record of
  // network; empty when there is none.
  static QString streamField(const QStringList& table, const QString& mountpoint, int index);
  static QString networkField(const QStringList& table, const QString& network, int index);
  // The directory of public header skeletons of the mountpoint's network:
  // field 6 of its NET record ("none" meaning none).
  static QString skeletonDirectory(const QStringList& table, const QString& mountpoint);
};

#endif
