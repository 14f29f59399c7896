#include "ntrip/zeqCasterAnswer.h"

#include <QDeadlineTimer>
#include <QTcpSocket>

#include "core/zeqWait.h"

namespace {
const int maxAnswerLine = 8192;
const int maxHeaderLines = 100;

QByteArray asText(const QByteArray& bytes) {
  const int nul = bytes.indexOf('\0');
  return nul < 0 ? bytes : bytes.left(nul);
}

enum class LineResult { Line, None, TooLong };

// One complete line from the socket's buffer, or none; lines beyond the
// bound are refused whether or not their end has arrived.
LineResult takeLine(QTcpSocket* socket, QByteArray& line) {
  if (!socket->canReadLine()) {
    return socket->bytesAvailable() > maxAnswerLine ? LineResult::TooLong : LineResult::None;
  }
  line = socket->readLine(maxAnswerLine + 1);
  if (line.size() > maxAnswerLine || !line.endsWith('\n')) return LineResult::TooLong;
  line = asText(line);
  return LineResult::Line;
}

zeqCasterAnswer::Result result(zeqCasterAnswer::Kind kind, const QByteArray& text = QByteArray()) {
  zeqCasterAnswer::Result r;
  r.kind = kind;
  r.text = text;
  return r;
}
}  // namespace

zeqCasterAnswer::Result zeqCasterAnswer::read(QTcpSocket* socket, int timeOutMs) {
  const QDeadlineTimer deadline(timeOutMs);
  QByteArray answer;
  for (;;) {
    const LineResult r = takeLine(socket, answer);
    if (r == LineResult::Line) break;
    if (r == LineResult::TooLong) return result(Wrong, socket->read(256));
    if (zeqWait::stopRequested()) return result(Stopped);
    if (!zeqWait::forReadyRead(socket, static_cast<int>(deadline.remainingTime()))) {
      if (zeqWait::stopRequested()) return result(Stopped);
      const LineResult last = takeLine(socket, answer);
      if (last == LineResult::Line) break;
      if (last == LineResult::TooLong) return result(Wrong, socket->read(256));
      return result(Timeout);
    }
  }

  if (answer.contains("200 OK") && !answer.contains("ICY 200 OK")) {
    bool headerEnded = false;
    int headerLines = 0;
    for (;;) {
      QByteArray line;
      const LineResult r = takeLine(socket, line);
      if (r == LineResult::TooLong) return result(Wrong, socket->read(256));
      if (r == LineResult::Line) {
        answer = line;
        if (headerEnded) break;
        if (line.trimmed().isEmpty()) {
          headerEnded = true;
        } else if (++headerLines > maxHeaderLines) {
          return result(Wrong, answer);
        }
        continue;
      }
      if (zeqWait::stopRequested()) return result(Stopped);
      const qint64 before = socket->bytesAvailable();
      const int left = static_cast<int>(deadline.remainingTime());
      if (left <= 0 || !zeqWait::forReadyRead(socket, left)) {
        if (zeqWait::stopRequested()) return result(Stopped);
        if (socket->bytesAvailable() == before) break;
      }
      if (socket->bytesAvailable() == 0) break;
    }
  }

  if (answer.contains("Unauthorized")) return result(Unauthorized, answer);
  if (!answer.startsWith("ICY 200 OK")) return result(Wrong, answer);
  return result(Stream, answer);
}
