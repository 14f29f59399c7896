/*
 * Fetches a caster's source table and looks up fields in its records. A download is answered from
 * a cache shared by all threads unless a fresh read is demanded; otherwise a request goes out and
 * lines are collected until the table ends or a bound is hit. The lookups then work on those lines
 * alone, without the network, taking fields by their zero-based position between semicolons.
 */
#include "ntrip/zeqSourceTable.h"

#include <QMap>
#include <QMutex>
#include <QPair>
#include <QStringDecoder>
#include <QTcpSocket>
#include <QUrl>
#include <memory>

#include "core/zeqHelpers.h"
#include "core/zeqLineReader.h"
#include "ntrip/zeqNtripRequest.h"

namespace {
const int waitMs = 10000;

using CasterKey = QPair<QString, int>;

// The lock guards the cache only: downloads from different casters run at
// the same time, and a slow caster holds nobody else.
QMutex& cacheMutex() {
  static QMutex mutex;
  return mutex;
}
// Hold cacheMutex() for as long as the map, or an iterator into it, is in use.
QMap<CasterKey, zeqSourceTable::Download>& cache() {
  static QMap<CasterKey, zeqSourceTable::Download> tables;
  return tables;
}

// A line up to its first zero byte; casters list names in UTF-8 or in
// Latin-1, and a line that is no valid UTF-8 is taken as Latin-1.
QString lineText(const QByteArray& bytes, bool& latin1) {
  const QByteArray line = cutAtNul(bytes);
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  // decode() converts only when its result is assigned to the QString, so hasError() has to be
  // asked after this line.
  const QString text = utf8.decode(line);
  latin1 = utf8.hasError();
  return latin1 ? QString::fromLatin1(line) : text;
}

// Reads the answer to a source-table request; stops at "ENDSOURCETABLE",
// after a first line that is not the table's status line, when the caster
// falls silent, and at the size, time and line bounds.
void readTable(QTcpSocket* socket, const zeqSourceTable::Bounds& bounds,
               zeqSourceTable::Download& out) {
  using T = zeqSourceTable;
  // Lines gathered so far stay in out whatever the reason for ending. The bound is in bytes for
  // the line and size limits, in seconds for the time limit, and 0 otherwise.
  auto ended = [&out](T::End end, qint64 bound = 0) {
    out.end = end;
    out.bound = bound;
  };
  // The connection's bounded read buffer bounds the length of a line too:
  // a line must fit into it with room to spare.
  const qint64 readBufferBytes = socket->readBufferSize();
  zeqLineReader::Bounds lineBounds;
  // A buffer of 1048576 bytes gives a limit of 1048575. Size 0 means an unlimited buffer in Qt, so
  // the whole table's limit applies instead.
  lineBounds.lineBytes = readBufferBytes > 0 ? readBufferBytes - 1 : bounds.tableBytes;
  lineBounds.totalBytes = bounds.tableBytes;
  lineBounds.wholeMs = bounds.wholeMs;
  lineBounds.silenceMs = waitMs;
  zeqLineReader reader(socket, lineBounds);
  bool headerSkip = false;
  bool first = true;
  for (;;) {
    QByteArray bytes;
    switch (reader.next(bytes)) {
      case zeqLineReader::Line: break;
      case zeqLineReader::TooLong: return ended(T::LineBound, readBufferBytes);
      case zeqLineReader::TooMuch: return ended(T::SizeBound, bounds.tableBytes);
      case zeqLineReader::TimedOut: return ended(T::TimeBound, bounds.wholeMs / 1000);
      case zeqLineReader::Ended: return ended(T::CasterStopped);
      case zeqLineReader::Stopped: return ended(T::StopRequested);
    }
    bool latin1 = false;
    const QString line = lineText(bytes, latin1);
    if (!line.contains(QLatin1String("SOURCETABLE 200 OK")) &&
        line.contains(QLatin1String("200 OK"))) {
      headerSkip = true;
    }
    // The blank line that ends an HTTP header is dropped as well, and first is still true then, so
    // the line after it is the one checked as the table's status line.
    if (headerSkip) {
      if (line.trimmed().isEmpty()) headerSkip = false;
      continue;
    }
    out.lines.append(line);
    // Once decoded, the text no longer tells which encoding it came in, so that is noted here.
    if (latin1) out.latin1Lines.insert(line);
    if (first) {
      first = false;
      // The line was already appended, so a refusal reaches the caller as text, with the same end
      // value as a complete table.
      if (!line.startsWith(QLatin1String("SOURCETABLE 200 OK"))) return ended(T::TableEnd);
    } else if (line.startsWith(QLatin1String("ENDSOURCETABLE"))) {
      return ended(T::TableEnd);
    }
  }
}

QStringView withoutLineEnd(QStringView line) {
  while (line.endsWith(QLatin1Char('\n')) || line.endsWith(QLatin1Char('\r'))) line.chop(1);
  return line;
}
}  // namespace

zeqSourceTable::Download zeqSourceTable::download(const QString& casterHost, int casterPort,
                                                  bool alwaysRead, const zeqProxy& proxy) {
  return download(casterHost, casterPort, alwaysRead, proxy, Bounds());
}

// The lock is released before connecting and taken again to store. Two threads that both miss the
// cache therefore both download, and the later insert replaces the earlier one.
zeqSourceTable::Download zeqSourceTable::download(const QString& casterHost, int casterPort,
                                                  bool alwaysRead, const zeqProxy& proxy,
                                                  const Bounds& bounds) {
  const CasterKey key(casterHost, casterPort);
  if (!alwaysRead) {
    QMutexLocker locker(&cacheMutex());
    const auto it = cache().constFind(key);
    if (it != cache().constEnd()) return it.value();
  }

  QUrl url;
  url.setHost(casterHost);
  url.setPort(casterPort);
  QString notes;
  std::unique_ptr<QTcpSocket> socket = zeqNtripRequest::openConnection(
      url, QByteArray(), QByteArray(), QByteArray(), proxy, waitMs, notes);
  Download result;
  if (!socket) return result;
  readTable(socket.get(), bounds, result);
  socket->close();
  socket.reset();

  // An answer without a single line is not cached, so the next call asks the caster again.
  if (!result.lines.isEmpty()) {
    QMutexLocker locker(&cacheMutex());
    cache().insert(key, result);
  }
  return result;
}

// Returns -1 only when no connection was made. A table cut short by a bound, silence or a stop
// request still gives 0, with the lines read until then; allLines is overwritten in every case.
int zeqSourceTable::fetchSourceTable(const QString& casterHost, int casterPort,
                                     QStringList& allLines, bool alwaysRead,
                                     const zeqProxy& proxy) {
  Download table = download(casterHost, casterPort, alwaysRead, proxy);
  allLines = std::move(table.lines);
  return table.end == NoConnection ? -1 : 0;
}

// The line end goes first so that it does not stick to the last field. Empty fields keep their
// place: "STR;A;;x" gives four.
QStringList zeqSourceTable::recordFields(const QString& line) {
  return withoutLineEnd(line).toString().split(QLatin1Char(';'));
}

// Finds one field without splitting the line. In "STR;ABCD;City", index 1 starts at 4 and ends
// before the separator at 8, giving "ABCD". The view points into the caller's text, which must
// outlive it; a negative index or one past the last field gives a null view.
QStringView zeqSourceTable::recordField(QStringView line, int index) {
  if (index < 0) return QStringView();
  line = withoutLineEnd(line);
  qsizetype start = 0;
  for (int i = 0; i < index; ++i) {
    const qsizetype separator = line.indexOf(QLatin1Char(';'), start);
    if (separator < 0) return QStringView();
    start = separator + 1;
  }
  const qsizetype end = line.indexOf(QLatin1Char(';'), start);
  return line.mid(start, end < 0 ? -1 : end - start);
}

namespace {
// The first record of the type whose field 1 equals the key wins. No such record and a record too
// short for index both give an empty string.
QString fieldOfRecord(const QStringList& table, const char* type, const QString& key, int index) {
  for (const QString& line : table) {
    if (!line.startsWith(QLatin1String(type))) continue;
    const QStringList fields = zeqSourceTable::recordFields(line);
    if (fields.value(1) == key) return fields.value(index);
  }
  return QString();
}
}  // namespace

QString zeqSourceTable::streamField(const QStringList& table, const QString& mountpoint, int index) {
  return fieldOfRecord(table, "STR", mountpoint, index);
}

QString zeqSourceTable::networkField(const QStringList& table, const QString& network, int index) {
  return fieldOfRecord(table, "NET", network, index);
}

// Goes from the stream's record to its network's: field 7 of STR is the key of the NET record
// whose field 6 holds the directory. Trimming comes before the comparison, so " none " counts as
// no directory too.
QString zeqSourceTable::skeletonDirectory(const QStringList& table, const QString& mountpoint) {
  const QString network = streamField(table, mountpoint, 7);
  QString directory = networkField(table, network, 6).trimmed();
  if (directory == QLatin1String("none")) directory.clear();
  return directory;
}
