#include "app/zeqAsciiRecord.h"

#include <charconv>
#include <cstring>

#include "core/cFormat.h"
#include "core/t_obs.h"

namespace {
void appendNumber(QByteArray& out, int value) {
  char digits[16];
  const std::to_chars_result r = std::to_chars(digits, digits + sizeof(digits), value);
  out.append(digits, int(r.ptr - digits));
}
}  // namespace

void appendAsciiObservationLine(QByteArray& out, const t_obsInternal& o) {
  out.append(o.StatID, int(strnlen(o.StatID, sizeof(o.StatID))));
  if (o.satNum >= 0 && o.satNum <= 99 && o.GPSWeek >= 0 && o.GPSWeek <= 9999) {
    const char head[10] = {' ', o.satSys, char('0' + o.satNum / 10), char('0' + o.satNum % 10), ' ',
                           o.GPSWeek < 1000 ? ' ' : char('0' + o.GPSWeek / 1000),
                           o.GPSWeek < 100 ? ' ' : char('0' + o.GPSWeek / 100 % 10),
                           o.GPSWeek < 10 ? ' ' : char('0' + o.GPSWeek / 10 % 10),
                           char('0' + o.GPSWeek % 10), ' '};
    out.append(head, 10);
  } else {
    out += cFormat(" %c%02d %4d ", o.satSys, o.satNum, o.GPSWeek);
  }
  appendFixedField(out, o.GPSWeeks, 14, 7);
  for (double v : {o.C1, o.C2, o.P1, o.P2, o.L1, o.L2, o.S1, o.S2}) {
    out += ' ';
    appendFixedField(out, v, 14, 3);
  }
  out += ' ';
  appendNumber(out, o.SNR1);
  out += ' ';
  appendNumber(out, o.SNR2);
}

QByteArray asciiObservationLine(const t_obsInternal& o) {
  QByteArray line;
  appendAsciiObservationLine(line, o);
  return line;
}
