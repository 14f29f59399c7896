#ifndef ZEQ_SOURCETABLE_H
#define ZEQ_SOURCETABLE_H

#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include "core/zeqProxy.h"

// Download of a caster's NTRIP source table, with a cache per caster host and
// port shared by the whole process (the source-table dialog of the window
// forwards here). The download runs outside the cache lock; it is bounded in
// size, time and line length, and one that yields no line leaves the cache as
// it was. Each line is read as UTF-8 where it is valid UTF-8, else as Latin-1.
class zeqSourceTable {
 public:
  // Why the reading of an answer ended.
  enum End {
    NoConnection,   // no connection, or the request could not be written
    TableEnd,       // "ENDSOURCETABLE", or a first line that is no table's status line
    CasterStopped,  // the caster closed the connection or fell silent
    SizeBound,      // the table grew past its size bound
    TimeBound,      // the download took longer than its time bound
    LineBound,      // a line longer than the connection's read buffer
    StopRequested,  // the calling thread was asked to stop
  };

  struct Download {
    End end = NoConnection;
    // The lines read, as received (line ends kept), up to where reading ended.
    QStringList lines;
    // The bound that ended the download: bytes for SizeBound and LineBound,
    // seconds for TimeBound; 0 otherwise.
    qint64 bound = 0;
    // The lines that were no valid UTF-8 and are read as Latin-1: their
    // names stand for their Latin-1 bytes, those of the others for their
    // UTF-8 bytes.
    QSet<QString> latin1Lines;
  };

  struct Bounds {
    qint64 tableBytes = 16 * 1024 * 1024;
    int wholeMs = 60000;
  };

  // Reads from the caster (through the proxy when it names one) unless
  // alwaysRead is false and the cache holds the caster's table. Honours the
  // calling thread's stop request.
  static Download download(const QString& casterHost, int casterPort, bool alwaysRead,
                           const zeqProxy& proxy);
  static Download download(const QString& casterHost, int casterPort, bool alwaysRead,
                           const zeqProxy& proxy, const Bounds& bounds);
  // The same, for callers that need only the lines. 0: lines from the cache
  // or an answer was read; -1: no connection or the request could not be
  // written.
  static int fetchSourceTable(const QString& casterHost, int casterPort, QStringList& allLines,
                              bool alwaysRead, const zeqProxy& proxy);

  // The fields of a table line (";"-separated, counted from 0, empty ones
  // kept), without its line end.
  static QStringList recordFields(const QString& line);
  // One of those fields; empty when the line has none at index.
  static QStringView recordField(QStringView line, int index);
  // Field index of the STR record of mountpoint, or of the NET record of
  // network; empty when there is none.
  static QString streamField(const QStringList& table, const QString& mountpoint, int index);
  static QString networkField(const QStringList& table, const QString& network, int index);
  // The directory of public header skeletons of the mountpoint's network:
  // field 6 of its NET record ("none" meaning none).
  static QString skeletonDirectory(const QStringList& table, const QString& mountpoint);
};

#endif
