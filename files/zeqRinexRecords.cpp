#include "files/zeqRinexRecords.h"

#include <cmath>

#include "core/cFormat.h"

namespace {
const char kZeroPair[] = "         0.000           0.000  ";

// One observation field: value, loss-of-lock flag, strength digit.
QByteArray field(double v, char lli, int snr) {
  return zeqRinexRecords::value(v) + lli + zeqRinexRecords::strengthDigit(snr);
}
}  // namespace

QByteArray zeqRinexRecords::value(double v) {
  // Anything wider than F14.3 would shift every later column of the line.
  if (!std::isfinite(v) || v >= 9999999999.9995 || v <= -999999999.9995) v = 0.0;
  return fixedField(v, 14, 3);
}

char zeqRinexRecords::strengthDigit(int snr) {
  if (snr <= 0) return ' ';
  if (snr > 9) return '9';
  return static_cast<char>('0' + snr);
}

bool zeqRinexRecords::representable(const t_obsInternal& obs) {
  return obs.satNum >= 0 && obs.satNum <= 99 && obs.satSys > ' ' && obs.satSys < 127;
}

QByteArray zeqRinexRecords::satellite(int rinexVersion, const t_obsInternal& obs) {
  return rinexVersion == 3 ? cFormat("%c%02d", obs.satSys, obs.satNum)
                           : cFormat("%c%2d", obs.satSys, obs.satNum);
}

QByteArray zeqRinexRecords::epochLines(int rinexVersion, const QDateTime& dt,
                                       const QList<const t_obsInternal*>& satellites) {
  const QDate d = dt.date();
  const QTime t = dt.time();
  const double seconds = t.second() + t.msec() / 1000.0;
  const int count = satellites.size();
  if (rinexVersion == 3) {
    return cFormat("> %04d %02d %02d %02d %02d %10.7f  0%3d\n", d.year(), d.month(), d.day(),
                   t.hour(), t.minute(), seconds, count);
  }
  QByteArray out = cFormat(" %02d %02d %02d %02d %02d %10.7f  0%3d", d.year() % 100, d.month(),
                           d.day(), t.hour(), t.minute(), seconds, count);
  for (int i = 0; i < count; ++i) {
    if (i > 0 && i % 12 == 0) out += '\n' + QByteArray(32, ' ');
    out += satellite(2, *satellites[i]);
  }
  out += '\n';
  return out;
}

QByteArray zeqRinexRecords::observationRecord(int rinexVersion, const t_obsInternal& o, char lli1,
                                              char lli2) {
  if (rinexVersion != 3) {
    QByteArray out = value(o.C1) + "  " + value(o.C2) + "  " + value(o.P1) + "  " + value(o.P2) +
                     "  " + field(o.L1, lli1, o.SNR1) + '\n';
    out += field(o.L2, lli2, o.SNR2) + value(o.S1) + "  " + value(o.S2) + '\n';
    return out;
  }
  QByteArray out = satellite(3, o);
  if (o.satSys == 'S') {
    out += value(o.C1) + "  " + field(o.L1, lli1, o.SNR1) + value(o.S1) + '\n';
    return out;
  }
  out += value(o.C1) + "  " + value(o.P1) + "  " + field(o.L1, lli1, o.SNR1) + value(o.S1) +
         "  " + value(o.C2) + "  " + value(o.P2) + "  ";
  const QByteArray l2 = field(o.L2, lli2, o.SNR2) + value(o.S2);
  if (o.C2 == 0.0 || o.P2 != 0.0) {
    out += kZeroPair + l2;
  } else {
    out += l2 + "  " + kZeroPair;
  }
  out += '\n';
  return out;
}
