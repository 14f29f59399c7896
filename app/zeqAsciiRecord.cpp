#include "app/zeqAsciiRecord.h"

#include <cstring>

#include "core/cFormat.h"
#include "core/t_obs.h"

QByteArray asciiObservationLine(const t_obsInternal& o) {
  const QByteArray station(o.StatID, int(strnlen(o.StatID, sizeof(o.StatID))));
  QByteArray line = station;
  line += cFormat(" %c%02d %4d ", o.satSys, o.satNum, o.GPSWeek) + fixedField(o.GPSWeeks, 14, 7);
  for (double v : {o.C1, o.C2, o.P1, o.P2, o.L1, o.L2, o.S1, o.S2}) line += ' ' + fixedField(v, 14, 3);
  line += cFormat(" %d %d", o.SNR1, o.SNR2);
  return line;
}
