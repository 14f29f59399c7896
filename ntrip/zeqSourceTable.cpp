#include "ntrip/zeqSourceTable.h"

#include <QDeadlineTimer>
#include <QMap>
#include <QMutex>
#include <QPair>
#include <QTcpSocket>
#include <QUrl>
#include <memory>

#include "ntrip/zeqNtripRequest.h"
#include "core/zeqWait.h"

namespace {
const int waitMs = 10000;
const int wholeDownloadMs = 60000;
const qint64 maxTableBytes = 16 * 1024 * 1024;

using CasterKey = QPair<QString, int>;

// The lock guards the cache only: downloads from different casters run at
// the same time, and a slow caster holds nobody else.
QMutex& cacheMutex() {
  static QMutex mutex;
  return mutex;
}
QMap<CasterKey, QStringList>& cache() {
  static QMap<CasterKey, QStringList> tables;
  return tables;
}

QString lineText(const QByteArray& bytes) {
  const int nul = bytes.indexOf('\0');
  return QString::fromLatin1(nul < 0 ? bytes : bytes.left(nul));
}

// Reads the answer to a source-table request; stops at "ENDSOURCETABLE",
// after a first line that is not the table's status line, when the caster
// falls silent, and at the size and time bounds.
void readTable(QTcpSocket* socket, QStringList& allLines) {
  const QDeadlineTimer deadline(wholeDownloadMs);
  qint64 consumed = 0;
  bool headerSkip = false;
  bool first = true;
  // The connection's bounded read buffer bounds the length of a line too.
  const qint64 readBufferBytes = socket->readBufferSize();
  for (;;) {
    if (!socket->canReadLine()) {
      if (readBufferBytes > 0 && socket->bytesAvailable() >= readBufferBytes) return;
      const qint64 before = socket->bytesAvailable();
      const qint64 left = deadline.remainingTime();
      if (left <= 0 || zeqWait::stopRequested()) return;
      zeqWait::forReadyRead(socket, static_cast<int>(qMin<qint64>(left, waitMs)));
      if (zeqWait::stopRequested()) return;
      if (socket->bytesAvailable() == 0 || socket->bytesAvailable() == before) return;
      continue;
    }
    const QByteArray bytes = socket->readLine();
    consumed += bytes.size();
    if (consumed > maxTableBytes) return;
    const QString line = lineText(bytes);
    if (!line.contains(QLatin1String("SOURCETABLE 200 OK")) &&
        line.contains(QLatin1String("200 OK"))) {
      headerSkip = true;
    }
    if (headerSkip) {
      if (line.trimmed().isEmpty()) headerSkip = false;
      continue;
    }
    allLines.append(line);
    if (first) {
      first = false;
      if (!line.startsWith(QLatin1String("SOURCETABLE 200 OK"))) return;
    } else if (line.startsWith(QLatin1String("ENDSOURCETABLE"))) {
      return;
    }
  }
}
}  // namespace

int zeqSourceTable::fetchSourceTable(const QString& casterHost, int casterPort,
                                     QStringList& allLines, bool alwaysRead) {
  const CasterKey key(casterHost, casterPort);
  if (!alwaysRead) {
    QMutexLocker locker(&cacheMutex());
    const auto it = cache().constFind(key);
    if (it != cache().constEnd()) {
      allLines = it.value();
      return 0;
    }
  }
  allLines.clear();

  QUrl url;
  url.setHost(casterHost);
  url.setPort(casterPort);
  QString notes;
  std::unique_ptr<QTcpSocket> socket(
      zeqNtripRequest::openConnection(url, QByteArray(), QByteArray(), QByteArray(), waitMs, notes));
  if (!socket) return -1;
  readTable(socket.get(), allLines);
  socket->close();
  socket.reset();

  if (!allLines.isEmpty()) {
    QMutexLocker locker(&cacheMutex());
    cache().insert(key, allLines);
  }
  return 0;
}

QStringList zeqSourceTable::recordFields(const QString& line) {
  QString record = line;
  while (record.endsWith(QLatin1Char('\n')) || record.endsWith(QLatin1Char('\r'))) record.chop(1);
  return record.split(QLatin1Char(';'));
}

namespace {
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

QString zeqSourceTable::skeletonDirectory(const QStringList& table, const QString& mountpoint) {
  const QString network = streamField(table, mountpoint, 7);
  QString directory = networkField(table, network, 6).trimmed();
  if (directory == QLatin1String("none")) directory.clear();
  return directory;
}
