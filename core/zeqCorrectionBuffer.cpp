/*
 * Groups correction lines by second and hands back the seconds that have become due, moving a
 * release point that never goes backwards.
 */
#include "core/zeqCorrectionBuffer.h"

zeqCorrectionBuffer::Outcome zeqCorrectionBuffer::add(const QString& line, const QString& staID,
                                                      long coTime, int waitTime) {
  Outcome out;
  if (waitTime < 1) waitTime = 1;
  if (lastCorrectionDump == 0) lastCorrectionDump = coTime - 1;
  if (coTime <= lastCorrectionDump) {
    out.dropped = true;
    out.overagedBy = lastCorrectionDump + waitTime - coTime;
    return out;
  }
  buffer[coTime].prepend((line + QLatin1Char(' ') + staID).toUtf8() + '\n');
  // With waitTime 5 and a first line at 100, the release point starts at 99; a line at 105 gives
  // last = 100 and releases second 100.
  const long last = coTime - waitTime;
  if (last > lastCorrectionDump) {
    // Only buffered seconds are walked: a far-ahead line costs nothing extra.
    const auto end = buffer.upper_bound(last);
    for (auto it = buffer.begin(); it != end; ++it) out.due += it->second;
    buffer.erase(buffer.begin(), end);
    lastCorrectionDump = last;
  }
  return out;
}
