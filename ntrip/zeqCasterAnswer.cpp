/*
 * Sorts a caster's reply to a stream request by its text. One zeqLineReader serves the status line
 * and a preceding HTTP header alike, so both draw on the same time budget, and the last line kept
 * decides the result.
 */
#include "ntrip/zeqCasterAnswer.h"

#include <QTcpSocket>

#include "core/zeqHelpers.h"
#include "core/zeqLineReader.h"

namespace {
const int maxAnswerLine = 8192;
const int maxHeaderLines = 100;

zeqCasterAnswer::Result result(zeqCasterAnswer::Kind kind, const QByteArray& text = QByteArray()) {
  zeqCasterAnswer::Result r;
  r.kind = kind;
  r.text = text;
  return r;
}
}  // namespace

zeqCasterAnswer::Result zeqCasterAnswer::read(QTcpSocket* socket, int timeOutMs) {
  zeqLineReader::Bounds bounds;
  bounds.lineBytes = maxAnswerLine;
  bounds.wholeMs = timeOutMs;
  zeqLineReader reader(socket, bounds);
  QByteArray answer;
  switch (reader.next(answer)) {
    case zeqLineReader::Line: break;
    case zeqLineReader::TooLong: return result(Wrong, socket->read(256));
    case zeqLineReader::Stopped: return result(Stopped);
    default: return result(Timeout);
  }
  answer = cutAtNul(answer);

  // A plain "ICY 200 OK" also contains "200 OK"; without the second test the loop would consume
  // stream data as header lines.
  if (answer.contains("200 OK") && !answer.contains("ICY 200 OK")) {
    // The header is skipped to the line after its end; a caster that stops
    // within it leaves the last line it sent as the answer.
    bool headerEnded = false;
    int headerLines = 0;
    for (;;) {
      QByteArray line;
      const zeqLineReader::Result r = reader.next(line);
      if (r == zeqLineReader::TooLong) return result(Wrong, socket->read(256));
      if (r == zeqLineReader::Stopped) return result(Stopped);
      if (r != zeqLineReader::Line) break;
      // For "HTTP/1.1 200 OK", "Server: x", a blank line and "ICY 200 OK", the loop leaves the
      // last one here to be judged below.
      answer = cutAtNul(line);
      if (headerEnded) break;
      if (answer.trimmed().isEmpty()) {
        headerEnded = true;
      } else if (++headerLines > maxHeaderLines) {
        return result(Wrong, answer);
      }
    }
  }

  if (answer.contains("Unauthorized")) return result(Unauthorized, answer);
  if (!answer.startsWith("ICY 200 OK")) return result(Wrong, answer);
  return result(Stream, answer);
}
