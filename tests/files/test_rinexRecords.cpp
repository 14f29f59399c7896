// Epoch lines and observation records against layouts built column by column.
#include <QRandomGenerator>
#include <QTest>
#include <cmath>

#include "core/cFormat.h"
#include "files/zeqRinexRecords.h"
#include "support/RandomObservations.h"
#include "support/RinexTestEnv.h"

using rinextest::ObsSpec;
// QFETCH and addColumn carry values inside a QVariant, which needs ObsSpec known to the meta-type
// system. The macro specialises a Qt template, so it has to stay at global scope.
Q_DECLARE_METATYPE(rinextest::ObsSpec)

namespace {
// A line assembled by placing texts at 1-based columns; gaps are blanks.
class Columns {
 public:
  Columns& at(int column, const QByteArray& text) {
    const int end = column - 1 + text.size();
    if (line.size() < end) line = line.leftJustified(end, ' ');
    line.replace(column - 1, text.size(), text);
    return *this;
  }
  // Blanks at the end of a record exist only if they were placed, so rows that expect them put an
  // explicit " " or "  " at the last columns.
  QByteArray str() const { return line + '\n'; }

 private:
  QByteArray line;
};

// Fourteen characters wide, the same as "%14.3f" of zero, so it fills a value field without its
// two flag columns.
const QByteArray kZero = "         0.000";

// The records as printf formats them, field by field: the reference for
// the direct writes.
QByteArray printfValue(double v) {
  // Both limits are where rounding to three decimals would need a fifteenth character:
  // 9999999999.9995 would become 10000000000.000 and -999999999.9995 would become -1000000000.000.
  // Such values, NaN and infinities turn into zero, which keeps the later columns in place.
  if (!std::isfinite(v) || v >= 9999999999.9995 || v <= -999999999.9995) v = 0.0;
  return cFormat("%14.3f", v);
}

QByteArray printfSatellite(int version, const t_obsInternal& o) {
  // Version 3 pads the number with a zero ("G05"), the other layout with a blank ("G 5"); both are
  // three characters.
  return version == 3 ? cFormat("%c%02d", o.satSys, o.satNum) : cFormat("%c%2d", o.satSys, o.satNum);
}

// A phase field is 16 characters: 14 for the value, then the loss-of-lock flag and the strength
// digit. Values without flags get two blanks instead, unless they end the line.
QByteArray printfField(double v, char lli, int snr) {
  return printfValue(v) + lli + zeqRinexRecords::strengthDigit(snr);
}

// The version 2 record spans two lines, with five 16-column fields on the first, and does not name
// the satellite; the epoch line does that. Version 3 puts everything on one line behind the
// satellite name.
QByteArray printfRecord(int version, const t_obsInternal& o, char lli1, char lli2) {
  // Two empty value fields with their flag blanks, 32 columns in all, standing in for the phase
  // and strength of the second-band code that is not used.
  const QByteArray zeroPair = "         0.000           0.000  ";
  if (version != 3) {
    return printfValue(o.C1) + "  " + printfValue(o.C2) + "  " + printfValue(o.P1) + "  " +
           printfValue(o.P2) + "  " + printfField(o.L1, lli1, o.SNR1) + '\n' +
           printfField(o.L2, lli2, o.SNR2) + printfValue(o.S1) + "  " + printfValue(o.S2) + '\n';
  }
  QByteArray out = printfSatellite(3, o) + printfValue(o.C1) + "  ";
  // SBAS records stop after C1, L1 and S1, so the second-band values and lli2 are ignored.
  if (o.satSys == 'S') return out + printfField(o.L1, lli1, o.SNR1) + printfValue(o.S1) + '\n';
  out += printfValue(o.P1) + "  " + printfField(o.L1, lli1, o.SNR1) + printfValue(o.S1) + "  " +
         printfValue(o.C2) + "  " + printfValue(o.P2) + "  ";
  // C2 starts at column 68 and P2 at 84, so the next free column is 100. L2 and S2 go there only
  // when C2 is the sole second-band code. With P2 present, or with neither code, the zero pair
  // fills 100 to 131 and L2 starts at 132.
  const bool l2First = o.C2 == 0.0 || o.P2 != 0.0;
  if (l2First) out += zeroPair;
  out += printfField(o.L2, lli2, o.SNR2) + printfValue(o.S2);
  if (!l2First) out += "  " + zeroPair;
  return out + '\n';
}

// Version 3 gives only the satellite count, since each record names its own satellite. Version 2
// lists the names in the order of the pointers, which the records then have to follow.
QByteArray printfEpochLines(int version, const QDateTime& dt,
                            const QList<const t_obsInternal*>& satellites) {
  const QDate d = dt.date();
  const QTime t = dt.time();
  const double seconds = t.second() + t.msec() / 1000.0;
  const int count = int(satellites.size());
  if (version == 3) {
    return cFormat("> %04d %02d %02d %02d %02d %10.7f  0%3d\n", d.year(), d.month(), d.day(),
                   t.hour(), t.minute(), seconds, count);
  }
  QByteArray out = cFormat(" %02d %02d %02d %02d %02d %10.7f  0%3d", d.year() % 100, d.month(),
                           d.day(), t.hour(), t.minute(), seconds, count);
  for (int i = 0; i < count; ++i) {
    // Breaks before the 13th, 25th and later names, never after the last, so 24 satellites give
    // one continuation line and no empty one. The 32 blanks match the width of the text up to the
    // count, so names start at column 33 on each line.
    if (i > 0 && i % 12 == 0) out += '\n' + QByteArray(32, ' ');
    out += printfSatellite(2, *satellites[i]);
  }
  return out + '\n';
}

// The base observation for the GPS and GLONASS rows, which copy it and change a few fields. It has
// P2 but no C2, a negative L2, and a second strength above 9 that must be capped.
ObsSpec gpsFull() {
  ObsSpec s;
  s.sys = 'G';
  s.num = 5;
  s.C1 = 20000000.123;
  s.P1 = 20000001.5;
  s.C2 = 0;
  s.P2 = 20000002.25;
  s.L1 = 105000000.125;
  s.L2 = -81000000.5;
  s.S1 = 45.0;
  s.S2 = 38.5;
  s.snr1 = 7;
  s.snr2 = 12;
  return s;
}
}  // namespace

// Checks the writer in two independent ways: fixed rows with each text placed by column, and
// random input compared with the printf helpers above. A layout change has to be made in both
// references.
class TestRinexRecords : public QObject {
  Q_OBJECT
 private slots:
  void records_data();
  void records();
  void epochLines_data();
  void epochLines();
  void strengthDigit_data();
  void strengthDigit();
  void recordsAsPrintf();
  void epochLinesAsPrintf();
};

void TestRinexRecords::recordsAsPrintf() {
  // The fixed seed repeats the same sequence on each run, so a failing observation can be
  // reproduced.
  QRandomGenerator random(5656);
  const char flags[] = {' ', '1'};
  for (int i = 0; i < 20000; ++i) {
    const t_obsInternal o = randomobs::observation(random);
    const char lli1 = flags[random.bounded(2)];
    const char lli2 = flags[random.bounded(2)];
    for (int version : {2, 3}) {
      QCOMPARE(zeqRinexRecords::observationRecord(version, o, lli1, lli2),
               printfRecord(version, o, lli1, lli2));
    }
  }
}

void TestRinexRecords::epochLinesAsPrintf() {
  QRandomGenerator random(1012);
  std::vector<t_obsInternal> pool;
  // The pool is complete before pointers into it are taken below; a later push_back could move the
  // elements and leave those pointers dangling.
  for (int i = 0; i < 64; ++i) pool.push_back(randomobs::observation(random));
  const QDateTime start(QDate(1980, 1, 6), QTime(0, 0), Qt::UTC);
  for (int i = 0; i < 5000; ++i) {
    // Any millisecond from 1980 to about 2120.
    const QDateTime t = start.addMSecs(qint64(random.generateDouble() * 4.4e12));
    QList<const t_obsInternal*> satellites;
    // Gives 0 to 64 satellites, so empty epochs occur as well as lists with up to five
    // continuation lines. Draws may repeat a satellite, and repeats count like any other entry.
    const int count = int(random.bounded(65));
    for (int k = 0; k < count; ++k) satellites << &pool[random.bounded(64)];
    for (int version : {2, 3}) {
      QCOMPARE(zeqRinexRecords::epochLines(version, t, satellites),
               printfEpochLines(version, t, satellites));
    }
  }
}

void TestRinexRecords::records_data() {
  QTest::addColumn<int>("version");
  QTest::addColumn<ObsSpec>("obs");
  QTest::addColumn<char>("lli1");
  QTest::addColumn<char>("lli2");
  QTest::addColumn<QByteArray>("expected");

  const ObsSpec g = gpsFull();
  // The zero C2 still occupies its field at column 17. L1 ends at column 78, its flag and strength
  // fill 79 and 80, and SNR2 of 12 appears as 9 on the second line.
  QTest::newRow("2.11 GPS, L1 slip, SNR2 above 9")
      << 2 << g << '1' << ' '
      << Columns()
                 .at(1, "  20000000.123").at(17, kZero).at(33, "  20000001.500")
                 .at(49, "  20000002.250").at(65, " 105000000.125").at(79, "1").at(80, "7")
                 .str() +
             Columns().at(1, " -81000000.500").at(15, " ").at(16, "9").at(17, "        45.000")
                 .at(33, "        38.500").str();

  // Zero and negative strengths both give a blank, yet the first line must keep its full 80
  // columns, hence the two blanks placed at 79.
  ObsSpec r = g;
  r.sys = 'R';
  r.num = 12;
  r.snr1 = 0;
  r.snr2 = -3;
  QTest::newRow("2.11 GLONASS, unknown strengths blank")
      << 2 << r << ' ' << '1'
      << Columns()
                 .at(1, "  20000000.123").at(17, kZero).at(33, "  20000001.500")
                 .at(49, "  20000002.250").at(65, " 105000000.125").at(79, "  ").str() +
             Columns().at(1, " -81000000.500").at(15, "1").at(16, " ")
                 .at(17, "        45.000").at(33, "        38.500").str();

  QTest::newRow("3.00 GPS, C2 zero: zero pair, L2 at 132")
      << 3 << g << ' ' << '1'
      << Columns()
             .at(1, "G05").at(4, "  20000000.123").at(20, "  20000001.500")
             .at(36, " 105000000.125").at(50, " ").at(51, "7").at(52, "        45.000")
             .at(68, kZero).at(84, "  20000002.250").at(100, kZero).at(116, kZero)
             .at(132, " -81000000.500").at(146, "1").at(147, "9").at(148, "        38.500")
             .str();

  // With P2 zero, L2 moves forward to column 100 and the zero pair follows at 132, including its
  // last two blanks at 162 and 163.
  ObsSpec c2 = g;
  c2.C2 = 20000003.75;
  c2.P2 = 0;
  QTest::newRow("3.00 GPS, C2 only: L2 at 100, zero pair after")
      << 3 << c2 << ' ' << ' '
      << Columns()
             .at(1, "G05").at(4, "  20000000.123").at(20, "  20000001.500")
             .at(36, " 105000000.125").at(51, "7").at(52, "        45.000")
             .at(68, "  20000003.750").at(84, kZero).at(100, " -81000000.500").at(115, "9")
             .at(116, "        38.500").at(132, kZero).at(148, kZero).at(162, "  ")
             .str();

  // C2 is written at column 68, but P2 decides where the phase goes, so L2 stays at 132.
  ObsSpec both = g;
  both.sys = 'R';
  both.num = 3;
  both.C2 = 20000003.75;
  QTest::newRow("3.00 GLONASS, C2 and P2: zero pair first")
      << 3 << both << ' ' << ' '
      << Columns()
             .at(1, "R03").at(4, "  20000000.123").at(20, "  20000001.500")
             .at(36, " 105000000.125").at(51, "7").at(52, "        45.000")
             .at(68, "  20000003.750").at(84, "  20000002.250").at(100, kZero).at(116, kZero)
             .at(132, " -81000000.500").at(147, "9").at(148, "        38.500")
             .str();

  ObsSpec sbas;
  sbas.sys = 'S';
  sbas.num = 20;
  sbas.C1 = 38000000.5;
  sbas.L1 = 199000000.25;
  sbas.S1 = 40.0;
  sbas.snr1 = 5;
  QTest::newRow("3.00 SBAS: three values")
      << 3 << sbas << '1' << ' '
      << Columns()
             .at(1, "S20").at(4, "  38000000.500").at(20, " 199000000.250").at(34, "1")
             .at(35, "5").at(36, "        40.000")
             .str();

  // Both values would need 17 characters. The phase turns into zero while its strength digit at
  // column 35 remains.
  ObsSpec huge = sbas;
  huge.C1 = 1e12;
  huge.L1 = -1e11;
  QTest::newRow("3.00 values too wide for F14.3 are written as missing")
      << 3 << huge << ' ' << ' '
      << Columns().at(1, "S20").at(4, kZero).at(20, kZero).at(35, "5").at(36, "        40.000")
             .str();
}

void TestRinexRecords::records() {
  QFETCH(int, version);
  QFETCH(ObsSpec, obs);
  QFETCH(char, lli1);
  QFETCH(char, lli2);
  QFETCH(QByteArray, expected);
  const t_obs o = rinextest::makeObs(obs);
  const QByteArray got = zeqRinexRecords::observationRecord(version, o.obsData, lli1, lli2);
  QCOMPARE(got, expected);
}

void TestRinexRecords::epochLines_data() {
  QTest::addColumn<int>("version");
  QTest::addColumn<int>("satellites");
  QTest::addColumn<QByteArray>("expected");

  const QByteArray head3 = Columns().at(1, "> 2009 01 01 00 00 ").at(20, "30.2500000")
                               .at(32, "0").at(33, "  3").str();
  QTest::newRow("3.00") << 3 << 3 << head3;

  // Cycles through G, R and S with numbers from 1, so sat(0) is "G 1" and sat(12) is "G13". The
  // observations built in epochLines() must follow the same sequence.
  auto sat = [](int k) {
    static const char sys[] = {'G', 'R', 'S'};
    return QByteArray(1, sys[k % 3]) + QByteArray::number(k + 1).rightJustified(2, ' ');
  };
  // For n = 25 the first line takes 12 names and the loop runs with first = 12 and 24, adding
  // lines of 12 and 1.
  auto v2 = [&](int n) {
    QByteArray sats;
    for (int k = 0; k < std::min(n, 12); ++k) sats += sat(k);
    QByteArray out = Columns().at(1, " 09 01 01 00 00 ").at(17, "30.2500000").at(29, "0")
                         .at(30, QByteArray::number(n).rightJustified(3, ' ')).at(33, sats)
                         .str();
    for (int first = 12; first < n; first += 12) {
      QByteArray more;
      for (int k = first; k < std::min(n, first + 12); ++k) more += sat(k);
      out += Columns().at(33, more).str();
    }
    return out;
  };
  QTest::newRow("2.11, 3 satellites") << 2 << 3 << v2(3);
  QTest::newRow("2.11, 12 satellites: no continuation") << 2 << 12 << v2(12);
  QTest::newRow("2.11, 13 satellites: one continuation") << 2 << 13 << v2(13);
  QTest::newRow("2.11, 25 satellites: two continuations") << 2 << 25 << v2(25);
  QTest::newRow("2.11, 24 satellites: no empty continuation") << 2 << 24 << v2(24);
}

void TestRinexRecords::epochLines() {
  QFETCH(int, version);
  QFETCH(int, satellites);
  QFETCH(QByteArray, expected);
  static const char sys[] = {'G', 'R', 'S'};
  std::vector<t_obs> obs;
  for (int k = 0; k < satellites; ++k) {
    ObsSpec s;
    s.sys = sys[k % 3];
    s.num = k + 1;
    obs.push_back(rinextest::makeObs(s));
  }
  QList<const t_obsInternal*> list;
  // Iterates by reference, after the vector has stopped growing, so the stored addresses stay
  // valid during the call.
  for (const t_obs& o : obs) list << &o.obsData;
  const QDateTime t(QDate(2009, 1, 1), QTime(0, 0, 30, 250), Qt::UTC);
  const QByteArray got = zeqRinexRecords::epochLines(version, t, list);
  QCOMPARE(got, expected);
}

// Pins both ends of the scale: anything below 1 is blank and anything above 9 is 9, so the result
// always fits one column.
void TestRinexRecords::strengthDigit_data() {
  QTest::addColumn<int>("snr");
  QTest::addColumn<char>("digit");
  QTest::newRow("unknown 0") << 0 << ' ';
  QTest::newRow("negative") << -1 << ' ';
  QTest::newRow("lowest") << 1 << '1';
  QTest::newRow("middle") << 5 << '5';
  QTest::newRow("highest") << 9 << '9';
  QTest::newRow("above the scale") << 10 << '9';
  QTest::newRow("dB-Hz value by mistake") << 45 << '9';
}

void TestRinexRecords::strengthDigit() {
  QFETCH(int, snr);
  QFETCH(char, digit);
  QCOMPARE(zeqRinexRecords::strengthDigit(snr), digit);
}

ZEQ_TEST_MAIN(TestRinexRecords)
#include "test_rinexRecords.moc"
