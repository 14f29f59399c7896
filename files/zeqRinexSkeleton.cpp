#include "files/zeqRinexSkeleton.h"

#include <QIODevice>

#include "core/zeqHelpers.h"
#include "core/zeqLineReader.h"

namespace {
QString withoutLineEnd(const QByteArray& bytes) {
  QByteArray line = cutAtNul(bytes);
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
  zeqLineReader::Bounds bounds;
  bounds.lineBytes = maxLineBytes;
  bounds.totalBytes = maxAnswerBytes;
  bounds.wholeMs = timeoutMs;
  zeqLineReader reader(socket, bounds);
  for (;;) {
    QByteArray line;
    const zeqLineReader::Result r = reader.next(line);
    // A line longer than the bound cannot be a header line.
    if (r == zeqLineReader::TooLong || r == zeqLineReader::TooMuch) return {};
    // A rest without line end left by a closed peer is not read.
    if (r != zeqLineReader::Line || parser.addLine(line)) break;
  }
  return parser.complete() ? parser.lines() : QStringList();
}
