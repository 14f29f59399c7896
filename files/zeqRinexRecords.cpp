#include "files/zeqRinexRecords.h"

#include <cmath>

#include "core/cFormat.h"

namespace {
const char kZeroPair[] = "         0.000           0.000  ";

// One observation field: value, loss-of-lock flag, strength digit.
void appendField(QByteArray& out, double v, char lli, int snr) {
  zeqRinexRecords::appendValue(out, v);
  out += lli;
  out += zeqRinexRecords::strengthDigit(snr);
}
}  // namespace

void zeqRinexRecords::appendValue(QByteArray& out, double v) {
  // Anything wider than F14.3 would shift every later column of the line.
  if (!std::isfinite(v) || v >= 9999999999.9995 || v <= -999999999.9995) v = 0.0;
  appendFixedField(out, v, 14, 3);
}

QByteArray zeqRinexRecords::value(double v) {
  QByteArray out;
  appendValue(out, v);
  return out;
}

char zeqRinexRecords::strengthDigit(int snr) {
  if (snr <= 0) return ' ';
  if (snr > 9) return '9';
  return static_cast<char>('0' + snr);
}

bool zeqRinexRecords::representable(const t_obsInternal& obs) {
  return obs.satNum >= 0 && obs.satNum <= 99 && obs.satSys > ' ' && obs.satSys < 127;
}

void zeqRinexRecords::appendSatellite(QByteArray& out, int rinexVersion, const t_obsInternal& obs) {
  if (obs.satNum < 0 || obs.satNum > 99) {
    out += rinexVersion == 3 ? cFormat("%c%02d", obs.satSys, obs.satNum)
                             : cFormat("%c%2d", obs.satSys, obs.satNum);
    return;
  }
  const char id[3] = {obs.satSys,
                      obs.satNum < 10 ? (rinexVersion == 3 ? '0' : ' ') : char('0' + obs.satNum / 10),
                      char('0' + obs.satNum % 10)};
  out.append(id, 3);
}

void zeqRinexRecords::appendEpochLines(QByteArray& out, int rinexVersion, const QDateTime& dt,
                                       const QList<const t_obsInternal*>& satellites) {
  const QDate d = dt.date();
  const QTime t = dt.time();
  const double seconds = t.second() + t.msec() / 1000.0;
  const int count = satellites.size();
  if (rinexVersion == 3) {
    out += cFormat("> %04d %02d %02d %02d %02d %10.7f  0%3d\n", d.year(), d.month(), d.day(),
                   t.hour(), t.minute(), seconds, count);
    return;
  }
  out += cFormat(" %02d %02d %02d %02d %02d %10.7f  0%3d", d.year() % 100, d.month(), d.day(),
                 t.hour(), t.minute(), seconds, count);
  for (int i = 0; i < count; ++i) {
    if (i > 0 && i % 12 == 0) {
      out += '\n';
      out.append(32, ' ');
    }
    appendSatellite(out, 2, *satellites[i]);
  }
  out += '\n';
}

QByteArray zeqRinexRecords::epochLines(int rinexVersion, const QDateTime& dt,
                                       const QList<const t_obsInternal*>& satellites) {
  QByteArray out;
  appendEpochLines(out, rinexVersion, dt, satellites);
  return out;
}

void zeqRinexRecords::appendObservationRecord(QByteArray& out, int rinexVersion,
                                              const t_obsInternal& o, char lli1, char lli2) {
  if (rinexVersion != 3) {
    appendValue(out, o.C1);
    out += "  ";
    appendValue(out, o.C2);
    out += "  ";
    appendValue(out, o.P1);
    out += "  ";
    appendValue(out, o.P2);
    out += "  ";
    appendField(out, o.L1, lli1, o.SNR1);
    out += '\n';
    appendField(out, o.L2, lli2, o.SNR2);
    appendValue(out, o.S1);
    out += "  ";
    appendValue(out, o.S2);
    out += '\n';
    return;
  }
  appendSatellite(out, 3, o);
  appendValue(out, o.C1);
  out += "  ";
  if (o.satSys == 'S') {
    appendField(out, o.L1, lli1, o.SNR1);
    appendValue(out, o.S1);
    out += '\n';
    return;
  }
  appendValue(out, o.P1);
  out += "  ";
  appendField(out, o.L1, lli1, o.SNR1);
  appendValue(out, o.S1);
  out += "  ";
  appendValue(out, o.C2);
  out += "  ";
  appendValue(out, o.P2);
  out += "  ";
  const bool l2First = o.C2 == 0.0 || o.P2 != 0.0;
  if (l2First) out += kZeroPair;
  appendField(out, o.L2, lli2, o.SNR2);
  appendValue(out, o.S2);
  if (!l2First) {
    out += "  ";
    out += kZeroPair;
  }
  out += '\n';
}

QByteArray zeqRinexRecords::observationRecord(int rinexVersion, const t_obsInternal& o, char lli1,
                                              char lli2) {
  QByteArray out;
  appendObservationRecord(out, rinexVersion, o, lli1, lli2);
  return out;
}
