/*
 * Keeps correction lines in a map ordered by GPS second, so the oldest second is at the front. A
 * line at or behind the release point is refused; an accepted one may push out older seconds by
 * age, waiting time or size. Each release goes through one helper, which keeps the byte count and
 * the release point in step.
 */
#include "app/zeqCorrectionBuffer.h"

zeqCorrectionBuffer::zeqCorrectionBuffer(qint64 maxBytes, qint64 maxWaitMs)
    : maxBytes(maxBytes), maxWaitMs(maxWaitMs) {
  clock.start();
}

void zeqCorrectionBuffer::releaseOldest(Outcome& out) {
  const auto it = buffer.begin();
  for (const QByteArray& text : it->second.lines) bytes -= text.size();
  out.due += it->second.lines;
  lastCorrectionDump = it->first;
  buffer.erase(it);
}

zeqCorrectionBuffer::Outcome zeqCorrectionBuffer::add(const QString& line, const QString& staID,
                                                      long coTime, int waitTime, qint64 nowMs) {
  Outcome out;
  if (nowMs < 0) nowMs = clock.elapsed();
  if (waitTime < 1) waitTime = 1;
  // Starting one below the first second lets that second itself be accepted.
  if (lastCorrectionDump == 0) lastCorrectionDump = coTime - 1;
  if (coTime <= lastCorrectionDump) {
    out.dropped = true;
    out.overagedBy = lastCorrectionDump + waitTime - coTime;
    return out;
  }
  const QByteArray text = (line + QLatin1Char(' ') + staID).toUtf8() + '\n';
  Second& second = buffer[coTime];
  if (second.lines.isEmpty()) second.firstMs = nowMs;
  second.lines.prepend(text);
  bytes += text.size();
  const long last = coTime - waitTime;
  // With waitTime 5, a first line at 100 puts the release point at 99; a line at 105 then gives
  // 100 and releases second 100.
  if (last > lastCorrectionDump) {
    // Only buffered seconds are walked: a far-ahead line costs nothing extra.
    while (!buffer.empty() && buffer.begin()->first <= last) releaseOldest(out);
    lastCorrectionDump = last;
  }
  // Releases here also move the release point, so later lines for those seconds are dropped; even
  // the line just added can go out.
  while (!buffer.empty() &&
         (bytes > maxBytes || nowMs - buffer.begin()->second.firstMs > maxWaitMs)) {
    releaseOldest(out);
    out.bounded = true;
  }
  return out;
}

QList<QByteArray> zeqCorrectionBuffer::releaseAll() {
  Outcome out;
  while (!buffer.empty()) releaseOldest(out);
  return out.due;
}
