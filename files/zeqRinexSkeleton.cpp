#include "files/zeqRinexSkeleton.h"

#include <QDeadlineTimer>
#include <QAbstractSocket>
#include <QIODevice>

#include "core/zeqWait.h"

namespace {
QString withoutLineEnd(QByteArray line) {
  const int nul = line.indexOf('\0');
  if (nul >= 0) line.truncate(nul);
  while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
  return QString::fromLatin1(line);
}

}  // namespace

bool zeqRinexSkeleton::isComplete(const QStringList& lines) {
  if (lines.isEmpty() || !lines.last().contains(QLatin1String("END OF HEADER"))) return false;
  for (const QString& l : lines) {
    if (l.contains(QLatin1String("MARKER NAME"))) return true;
  }
  return false;
}

QStringList zeqRinexSkeleton::personalLines(const QByteArray& content) {
  QStringList out;
  if (content.isEmpty()) return out;
  QList<QByteArray> raw = content.split('\n');
  if (content.endsWith('\n')) raw.removeLast();
  for (const QByteArray& r : raw) {
    out << withoutLineEnd(r);
    if (out.last().contains(QLatin1String("END OF HEADER"))) break;
  }
  return out;
}

QUrl zeqRinexSkeleton::skeletonUrl(const QString& directory, const QString& mountpoint) {
  // Source tables often give the web address without its scheme.
  const QString base = directory.contains(QLatin1String("://"))
                           ? directory
                           : QStringLiteral("http://") + directory;
  QUrl url(base + QLatin1Char('/') + mountpoint.left(4).toLower() + QStringLiteral(".skl"));
  url.setUserInfo(QString());
  if (url.port() == -1) url.setPort(80);
  return url;
}

bool zeqRinexSkeleton::AnswerParser::addLine(const QByteArray& raw) {
  if (finished) return true;
  const QString line = withoutLineEnd(raw);
  if (line.contains(QLatin1String("MARKER NAME"))) markerName = true;
  // The version line and the lines the writer owns are the writer's own
  // (zeqRinexHeader); the station lines between come from the skeleton.
  if (line.contains(QLatin1String("RINEX VERSION"))) {
    inHeader = true;
  } else if (inHeader) {
    result << line;
    finished = line.contains(QLatin1String("END OF HEADER"));
  }
  return finished;
}

QStringList zeqRinexSkeleton::readAnswer(QIODevice* socket, int timeoutMs) {
  AnswerParser parser;
  QDeadlineTimer deadline(timeoutMs);
  qint64 received = 0;
  while (!zeqWait::stopRequested() && !deadline.hasExpired()) {
    if (socket->canReadLine()) {
      const QByteArray line = socket->readLine(maxLineBytes + 1);
      received += line.size();
      // A line longer than the bound cannot be a header line.
      if (received > maxAnswerBytes || !line.endsWith('\n')) return {};
      if (parser.addLine(line)) break;
      continue;
    }
    if (socket->bytesAvailable() > maxLineBytes) return {};
    auto* tcp = qobject_cast<QAbstractSocket*>(socket);
    const int wait = static_cast<int>(std::max<qint64>(deadline.remainingTime(), 0));
    if (tcp ? !zeqWait::forReadyRead(tcp, wait) : !socket->waitForReadyRead(wait)) {
      // A rest without line end left by a closed peer is not read.
      if (!socket->isOpen() || (tcp && tcp->state() != QAbstractSocket::ConnectedState)) break;
    }
  }
  return parser.complete() ? parser.lines() : QStringList();
}
