/*
 * Formats one observation as a line of fixed-width fields, appended straight to a caller's buffer;
 * the QByteArray form wraps the same function without a time cache.
 */
#include "app/zeqAsciiRecord.h"

#include <cstring>

#include "core/t_obs.h"
#include "core/zeqTextBuffer.h"

// StatID may fill its whole array without a terminating zero, hence the bounded length.
void appendAsciiObservationLine(zeqTextBuffer& out, const t_obsInternal& o, zeqAsciiTimeField* time) {
  // "%s %c%02d %4d %14.7f" and " %14.3f" per value, " %d %d".
  out.append(o.StatID, qsizetype(strnlen(o.StatID, sizeof(o.StatID))));
  out.append(' ');
  out.append(o.satSys);
  out.appendInt(o.satNum, 2, true);
  out.append(' ');
  out.appendInt(o.GPSWeek, 4);
  out.append(' ');
  quint64 bits;
  std::memcpy(&bits, &o.GPSWeeks, sizeof bits);
  // Bits are compared rather than doubles, so only an identical value, even the same NaN, reuses
  // the text.
  if (time && time->set && time->bits == bits) {
    out.append(time->text);
  } else {
    const qsizetype start = out.size();
    out.appendFixed(o.GPSWeeks, 14, 7);
    if (time) {
      time->bits = bits;
      time->set = true;
      time->text = QByteArray(out.constData() + start, out.size() - start);
    }
  }
  for (double v : {o.C1, o.C2, o.P1, o.P2, o.L1, o.L2, o.S1, o.S2}) {
    out.append(' ');
    out.appendFixed(v, 14, 3);
  }
  out.append(' ');
  out.appendInt(o.SNR1);
  out.append(' ');
  out.appendInt(o.SNR2);
}

QByteArray asciiObservationLine(const t_obsInternal& o) {
  zeqTextBuffer line;
  appendAsciiObservationLine(line, o);
  return line.toByteArray();
}
