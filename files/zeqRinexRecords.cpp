/*
 * Formats epoch lines and satellite records in fixed columns at the end of a caller's buffer; the
 * QByteArray forms run the same functions on a temporary buffer. Observation values pass through
 * appendValue, which holds them to 14 characters, and two more columns carry flag and strength or
 * blanks, making a field 16 wide. The order of values must agree with zeqRinexHeader::typesLines.
 * Callers have to test representable beforehand, because the append functions write a satellite
 * without checking it.
 */
#include "files/zeqRinexRecords.h"

#include <cmath>


namespace {
// Two missing fields of 16 columns each; the first 14 characters also serve as one missing value.
const char kZeroPair[] = "         0.000           0.000  ";
const int kZeroPairSize = sizeof(kZeroPair) - 1;

// One observation field: value, loss-of-lock flag, strength digit.
void appendField(zeqTextBuffer& out, double v, char lli, int snr) {
  zeqRinexRecords::appendValue(out, v);
  out.append(lli);
  out.append(zeqRinexRecords::strengthDigit(snr));
}

// A value and the two blanks that follow it.
void appendValueAndGap(zeqTextBuffer& out, double v) {
  zeqRinexRecords::appendValue(out, v);
  out.append("  ", 2);
}
}  // namespace

void zeqRinexRecords::appendValue(zeqTextBuffer& out, double v) {
  // Anything wider than F14.3 would shift every later column of the line.
  if (!std::isfinite(v) || v >= 9999999999.9995 || v <= -999999999.9995) v = 0.0;
  // Missing values are common: their text is known.
  if (v == 0.0 && !std::signbit(v)) {
    out.append(kZeroPair, 14);
    return;
  }
  out.appendFixed(v, 14, 3);
}

QByteArray zeqRinexRecords::value(double v) {
  zeqTextBuffer out;
  appendValue(out, v);
  return out.toByteArray();
}

char zeqRinexRecords::strengthDigit(int snr) {
  if (snr <= 0) return ' ';
  if (snr > 9) return '9';
  return static_cast<char>('0' + snr);
}

// A number of 100 would need a third column and shift what follows. The system must be a visible
// ASCII character, so blanks and control characters are refused.
bool zeqRinexRecords::representable(const t_obsInternal& obs) {
  return obs.satNum >= 0 && obs.satNum <= 99 && obs.satSys > ' ' && obs.satSys < 127;
}

void zeqRinexRecords::appendSatellite(zeqTextBuffer& out, int rinexVersion, const t_obsInternal& obs) {
  // "%c%02d" (version 3), "%c%2d" (version 2).
  out.append(obs.satSys);
  out.appendInt(obs.satNum, 2, rinexVersion == 3);
}

void zeqRinexRecords::appendEpochLines(zeqTextBuffer& out, int rinexVersion, const QDateTime& dt,
                                       const t_obsInternal* const* satellites, int count) {
  const QDate d = dt.date();
  const QTime t = dt.time();
  const double seconds = t.second() + t.msec() / 1000.0;
  // "> %04d %02d %02d %02d %02d %10.7f  0%3d" (version 3),
  // " %02d %02d %02d %02d %02d %10.7f  0%3d" with the satellites (version 2).
  if (rinexVersion == 3) {
    out.append("> ", 2);
    out.appendInt(d.year(), 4, true);
  } else {
    out.append(' ');
    out.appendInt(d.year() % 100, 2, true);
  }
  for (const int field : {d.month(), d.day(), t.hour(), t.minute()}) {
    out.append(' ');
    out.appendInt(field, 2, true);
  }
  out.append(' ');
  out.appendFixed(seconds, 10, 7);
  out.append("  0", 3);
  out.appendInt(count, 3);
  if (rinexVersion != 3) {
    for (int i = 0; i < count; ++i) {
      // Twelve satellites of three columns fill a line, and the 32 blanks equal the width of the
      // text before the first one. Testing before the append means exactly 12 satellites leave no
      // empty continuation line, while 25 take three lines.
      if (i > 0 && i % 12 == 0) {
        out.append('\n');
        out.appendBlanks(32);
      }
      appendSatellite(out, 2, *satellites[i]);
    }
  }
  out.append('\n');
}

QByteArray zeqRinexRecords::epochLines(int rinexVersion, const QDateTime& dt,
                                       const QList<const t_obsInternal*>& satellites) {
  zeqTextBuffer out;
  appendEpochLines(out, rinexVersion, dt, satellites.constData(), int(satellites.size()));
  return out.toByteArray();
}

void zeqRinexRecords::appendObservationRecord(zeqTextBuffer& out, int rinexVersion,
                                              const t_obsInternal& o, char lli1, char lli2) {
  if (rinexVersion != 3) {
    appendValueAndGap(out, o.C1);
    appendValueAndGap(out, o.C2);
    appendValueAndGap(out, o.P1);
    appendValueAndGap(out, o.P2);
    appendField(out, o.L1, lli1, o.SNR1);
    out.append('\n');
    appendField(out, o.L2, lli2, o.SNR2);
    appendValueAndGap(out, o.S1);
    appendValue(out, o.S2);
    out.append('\n');
    return;
  }
  appendSatellite(out, 3, o);
  appendValueAndGap(out, o.C1);
  // This system is declared with three types, so its record ends after code, phase and strength.
  if (o.satSys == 'S') {
    appendField(out, o.L1, lli1, o.SNR1);
    appendValue(out, o.S1);
    out.append('\n');
    return;
  }
  appendValueAndGap(out, o.P1);
  appendField(out, o.L1, lli1, o.SNR1);
  appendValueAndGap(out, o.S1);
  appendValueAndGap(out, o.C2);
  appendValueAndGap(out, o.P2);
  // The header declares two L2 phase and strength pairs, but an observation holds one. With C2 set
  // and P2 zero it goes into the first pair, next to C2's code; otherwise, as when both are set,
  // it goes into the second. The unused pair is written as zeros, so the record keeps its ten
  // fields either way.
  const bool l2First = o.C2 == 0.0 || o.P2 != 0.0;
  if (l2First) out.append(kZeroPair, kZeroPairSize);
  appendField(out, o.L2, lli2, o.SNR2);
  appendValue(out, o.S2);
  if (!l2First) {
    // S2 was written without its two trailing columns; they are needed here because another field
    // follows.
    out.append("  ", 2);
    out.append(kZeroPair, kZeroPairSize);
  }
  out.append('\n');
}

QByteArray zeqRinexRecords::observationRecord(int rinexVersion, const t_obsInternal& o, char lli1,
                                              char lli2) {
  zeqTextBuffer out;
  appendObservationRecord(out, rinexVersion, o, lli1, lli2);
  return out.toByteArray();
}
