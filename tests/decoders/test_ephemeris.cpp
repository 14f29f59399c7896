// GPS broadcast ephemeris: record conversion, ordering and the orbit model,
// the latter against RTKLIB's rnx2rtkp.
#include <QtTest>

#include <cmath>

#include "core/gnssConstants.h"
#include "core/cFormat.h"
#include "core/gpsTime.h"
#include "decoders/ephemeris/t_ephGPS.h"
#include "core/gpsephemeris.h"
#include "support/Peers.h"

namespace {


// Baseline elements for the tests, which change single fields on the returned copy. TOE and TOC
// are both 302400, the middle of the week, and af2 is 0, so the clock is a straight line.
gpsephemeris sampleRecord(int prn = 5) {
  gpsephemeris r;
  r.prn = prn;
  r.IODE = 45;
  r.IODC = 45;
  r.gpsWeek = 2090;
  r.TOW = 302370;
  r.TOC = 302400;
  r.TOE = 302400;
  r.af0 = 1.2e-4;
  r.af1 = -3.0e-12;
  r.af2 = 0;
  r.Crs = 25.0;
  r.deltaN = 4.5e-9;
  r.M0 = -2.1;
  r.Cuc = 1.2e-6;
  r.e = 0.01;
  r.Cus = 8.5e-6;
  r.sqrtA = 5153.6;
  r.Cic = 1.1e-7;
  r.OMEGA0 = 1.2;
  r.Cis = -6.0e-8;
  r.i0 = 0.96;
  r.Crc = 220.0;
  r.omega = 0.7;
  r.OMEGADOT = -8.0e-9;
  r.IDOT = 2.0e-10;
  r.TGD = -1.1e-8;
  return r;
}

t_ephGPS fromRecord(const gpsephemeris& r) {
  t_ephGPS e;
  e.setFromRecord(r);
  return e;
}

// RINEX 2 writes numbers Fortran style in fields of 19 columns: 302400 becomes "
// 3.024000000000D+05". The blank in front is the place of the sign, so fields can be joined
// without separators.
QByteArray d19(double v) { return cFormat("%19.12E", v).replace('E', 'D'); }

// RINEX 2.11 navigation record of the record's elements.
QByteArray rinexNav(const gpsephemeris& r) {
  // The format gives the clock reference as a calendar date, so week and TOC are converted first.
  // The prefix takes 22 columns, and the three clock terms follow from column 23.
  const QDateTime toc = gpsWeekToDateTime(r.gpsWeek, r.TOC);
  QByteArray out = cFormat("%2d %02d %2d %2d %2d %2d %4.1f", r.prn, toc.date().year() % 100,
                           toc.date().month(), toc.date().day(), toc.time().hour(),
                           toc.time().minute(), double(toc.time().second()));
  out += d19(r.af0) + d19(r.af1) + d19(r.af2) + "\n";
  // Orbit lines start with three blanks, then four fields of 19 columns. Readers go by column, so
  // a missing blank would shift all four values.
  auto line = [](double a, double b, double c, double d) {
    return "   " + d19(a) + d19(b) + d19(c) + d19(d) + "\n";
  };
  out += line(r.IODE, r.Crs, r.deltaN, r.M0);
  out += line(r.Cuc, r.e, r.Cus, r.sqrtA);
  out += line(r.TOE, r.Cic, r.OMEGA0, r.Cis);
  out += line(r.i0, r.Crc, r.omega, r.OMEGADOT);
  out += line(r.IDOT, 1, r.gpsWeek, 0);
  out += line(2.0, 0, r.TGD, r.IODC);
  out += line(r.TOW, 4, 0, 0);
  return out;
}

}  // namespace

class TestEphemeris : public QObject {
  Q_OBJECT

 private slots:
  void recordConversion_data() {
    QTest::addColumn<int>("prn");
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("one digit") << 5 << QByteArray("G05");
    QTest::newRow("two digits") << 31 << QByteArray("G31");
    // Two digits are the least width of the name, not a limit: 120 must come out whole.
    QTest::newRow("three digits") << 120 << QByteArray("G120");
  }
  void recordConversion() {
    QFETCH(int, prn);
    QFETCH(QByteArray, name);
    gpsephemeris r = sampleRecord(prn);
    // 1023 is the largest value of ten bits and differs from the IODE of 45, so exchanging the two
    // issue numbers would fail the test.
    r.IODC = 1023;
    const t_ephGPS e = fromRecord(r);
    QCOMPARE(e.prn, name);
    QCOMPARE(e.gpsWeek, 2090);
    QCOMPARE(e.refTime, 302400.0);
    QCOMPARE(e.issueOfData(), 1023);
    QCOMPARE(e.issueOfDataEphemeris(), 45);
    QCOMPARE(e.sqrtA, 5153.6);
    QCOMPARE(e.TGD, -1.1e-8);
  }

  void tenBitWeek_data() {
    QTest::addColumn<int>("recordWeek");
    // The rows give 42, 42 + 1024 = 1066 and 2090. All three must end as 2090, which is 42 + 2 *
    // 1024.
    QTest::newRow("10-bit field") << 2090 % 1024;
    QTest::newRow("field plus 1024") << 2090 % 1024 + 1024;
    QTest::newRow("full week") << 2090;
  }
  void tenBitWeek() {
    QFETCH(int, recordWeek);
    // A week of 42 or 1066 does not tell its 1024-week cycle, so the clock is pinned to a
    // Wednesday inside week 2090. The result then does not depend on the day the test runs.
    setOfflineClock(QDateTime(QDate(2020, 1, 29), QTime(12, 0), Qt::UTC));
    gpsephemeris r = sampleRecord();
    r.gpsWeek = recordWeek;
    QCOMPARE(fromRecord(r).gpsWeek, 2090);
  }

  void isMoreRecent_data() {
    QTest::addColumn<int>("weekA");
    QTest::addColumn<int>("toeA");
    QTest::addColumn<int>("weekB");
    QTest::addColumn<int>("toeB");
    QTest::addColumn<bool>("aNewer");
    QTest::addColumn<bool>("bNewer");
    // The week decides before the seconds: comparing 0 with 500000 alone would give the wrong
    // answer here.
    QTest::newRow("later week, earlier time") << 2091 << 0 << 2090 << 500000 << true << false;
    QTest::newRow("same week, later time") << 2090 << 7200 << 2090 << 0 << true << false;
    // The order is strict, so equal reference times are newer in neither direction.
    QTest::newRow("equal") << 2090 << 7200 << 2090 << 7200 << false << false;
  }
  void isMoreRecent() {
    QFETCH(int, weekA);
    QFETCH(int, toeA);
    QFETCH(int, weekB);
    QFETCH(int, toeB);
    QFETCH(bool, aNewer);
    QFETCH(bool, bNewer);
    gpsephemeris ra = sampleRecord(), rb = sampleRecord();
    ra.gpsWeek = weekA;
    ra.TOE = toeA;
    rb.gpsWeek = weekB;
    rb.TOE = toeB;
    const t_ephGPS a = fromRecord(ra), b = fromRecord(rb);
    QCOMPARE(a.isMoreRecent(&b), aNewer);
    QCOMPARE(b.isMoreRecent(&a), bNewer);
  }

  void zeroSemiMajorAxisGivesZeros() {
    gpsephemeris r = sampleRecord();
    r.sqrtA = 0;
    const t_ephGPS e = fromRecord(r);
    // The outputs start as ones, so the zeros below must have been written by the call and cannot
    // be left over.
    double xc[4] = {1, 1, 1, 1}, vv[3] = {1, 1, 1};
    e.satellitePosition(2090, 302400, xc, vv);
    for (double v : xc) QCOMPARE(v, 0.0);
    for (double v : vv) QCOMPARE(v, 0.0);
  }

  void weekAndTimeHandling() {
    const t_ephGPS e = fromRecord(sampleRecord());
    double a[4], b[4], v[3];
    // the next week adds 604800 s to both tk and the clock time
    e.satellitePosition(2091, 100.0, a, v);
    // Second 604900 of week 2090 is second 100 of week 2091, the same instant, so position and
    // clock must agree.
    e.satellitePosition(2090, 604900.0, b, v);
    for (int i = 0; i < 4; ++i) QCOMPARE(a[i], b[i]);
    // six days after TOE within the week: used as it is, no half-week wrap
    gpsephemeris early = sampleRecord();
    // TOE and TOC move together, so orbit and clock are both evaluated six days from their
    // reference.
    early.TOE = early.TOC = 7200;
    const t_ephGPS f = fromRecord(early);
    f.satellitePosition(2090, 7200 + 518400.0, a, v);
    // The same instant counted from the next week is second -79200, so negative seconds have to be
    // accepted too.
    f.satellitePosition(2091, 7200 + 518400.0 - 604800.0, b, v);
    for (int i = 0; i < 4; ++i) QCOMPARE(a[i], b[i]);
    double wrapped[4];
    // A half-week wrap would turn 518400 s after TOE into 518400 - 604800 = -86400 s. This
    // computes that wrong answer, and the unwrapped x must lie more than a metre from it.
    f.satellitePosition(2090, 7200 - 86400.0, wrapped, v);
    QVERIFY(std::fabs(a[0] - wrapped[0]) > 1.0);
  }

  void groupDelayLeavesClock() {
    gpsephemeris r = sampleRecord();
    const t_ephGPS a = fromRecord(r);
    // Only TGD differs between the two ephemerides, so equal clocks show that xc[3] holds no group
    // delay.
    r.TGD = 5e-6;
    const t_ephGPS b = fromRecord(r);
    double xa[4], xb[4], v[3];
    a.satellitePosition(2090, 303000, xa, v);
    b.satellitePosition(2090, 303000, xb, v);
    QCOMPARE(xa[3], xb[3]);
  }

  // Velocity is the derivative of the position.
  void velocityMatchesPosition() {
    const t_ephGPS e = fromRecord(sampleRecord());
    double x0[4], x1[4], v[3], dummy[3];
    e.satellitePosition(2090, 303000.0, x0, v);
    e.satellitePosition(2090, 303000.5, x1, dummy);
    double xm[4];
    e.satellitePosition(2090, 302999.5, xm, dummy);
    // The two positions are one second apart, so their difference is already in m/s. Taking them
    // on both sides of 303000 cancels the acceleration, which would spoil a one-sided difference
    // by far more than the limit of 1e-3.
    for (int i = 0; i < 3; ++i) QVERIFY2(std::fabs((x1[i] - xm[i]) - v[i]) < 1e-3, qPrintable(QString::number(i)));
  }

  // Elements near the edge of the model stay bounded.
  void extremeElementsReturn() {
    gpsephemeris r = sampleRecord();
    r.e = 0.999999;
    // With the time used below, the mean anomaly reaches about 1.15e9 rad, where neighbouring
    // doubles are 2.4e-7 apart. Times a semi-major axis of 26560 km that is some 6 m, so an
    // iteration waiting for a tiny step needs another way to end.
    r.M0 = 1e9;
    const t_ephGPS e = fromRecord(r);
    double xc[4], vv[3];
    // the fixed-point step can no longer shrink below a millimetre here
    e.satellitePosition(2090, 1e12, xc, vv);
    QVERIFY(std::isfinite(xc[0]) && std::isfinite(xc[3]));
  }

  void againstRtklib_data() {
    QTest::addColumn<int>("prn");
    QTest::addColumn<double>("eccentricity");
    QTest::addColumn<double>("minutesFromToe");
    QTest::addColumn<double>("pseudorange");
    // The pseudorange only sets the transmission time, 22000000 m being about 0.073 s, so it need
    // not fit the geometry of the station.
    QTest::newRow("G05 half an hour after TOE") << 5 << 0.01 << 30.0 << 22000000.0;
    QTest::newRow("G12 before TOE, higher e") << 12 << 0.021 << -95.0 << 24100000.0;
  }
  void againstRtklib() {
    QFETCH(int, prn);
    QFETCH(double, eccentricity);
    QFETCH(double, minutesFromToe);
    QFETCH(double, pseudorange);
    const QString tool = QStandardPaths::findExecutable("rnx2rtkp");
    ZEQ_NEED(!tool.isEmpty(), "rnx2rtkp (Debian package rtklib) is not installed");

    gpsephemeris r = sampleRecord(prn);
    r.e = eccentricity;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile nav(dir.filePath("t.nav"));
    QVERIFY(nav.open(QIODevice::WriteOnly));
    nav.write("     2.11           N: GPS NAV DATA                         RINEX VERSION / TYPE\n");
    // Header labels begin in column 61, hence the 60 blanks.
    nav.write(QByteArray(60, ' ') + "END OF HEADER\n");
    nav.write(rinexNav(r));
    nav.close();

    // Both rows fall on a full minute, 304200 and 296700 s, which is why the epochs below can be
    // written with 0.0 seconds.
    const double tow = r.TOE + minutesFromToe * 60.0;
    const QDateTime t = gpsWeekToDateTime(r.gpsWeek, tow);
    const QByteArray ep = cFormat("%04d %5d %5d %5d %5d %10.7f", t.date().year(), t.date().month(),
                                  t.date().day(), t.time().hour(), t.time().minute(), 0.0);
    QFile obs(dir.filePath("t.obs"));
    QVERIFY(obs.open(QIODevice::WriteOnly));
    obs.write("     2.11           OBSERVATION DATA    G (GPS)             RINEX VERSION / TYPE\n");
    obs.write("  4373000.0000   700000.0000  4560000.0000                  APPROX POSITION XYZ\n");
    obs.write("     1    C1                                                # / TYPES OF OBSERV\n");
    obs.write("  " + ep + "     GPS         TIME OF FIRST OBS\n");
    obs.write(QByteArray(60, ' ') + "END OF HEADER\n");
    obs.write(cFormat(" %02d %2d %2d %2d %2d %10.7f  0  1G%02d\n", t.date().year() % 100, t.date().month(),
                      t.date().day(), t.time().hour(), t.time().minute(), 0.0, prn));
    obs.write(cFormat("%14.3f\n", pseudorange));
    obs.close();

    QProcess p;
    p.setWorkingDirectory(dir.path());
    // Option -p 0 selects single point positioning and -x 4 the trace level at which satellite
    // positions are written. The file names are relative to the temporary directory set above.
    p.start(tool, {"-p", "0", "-x", "4", "-o", "out.pos", "t.obs", "t.nav"});
    QVERIFY(p.waitForFinished(30000));
    QFile trace(dir.filePath("out.pos.trace"));
    QVERIFY(trace.open(QIODevice::ReadOnly));
    const QString text = QString::fromLatin1(trace.readAll());
    const QRegularExpression re(QString(R"(sat=\s*%1 rs=\s*(\S+)\s+(\S+)\s+(\S+) dts=\s*(\S+))").arg(prn));
    const QRegularExpressionMatch m = re.match(text);
    QVERIFY2(m.hasMatch(), "no satellite position in the rnx2rtkp trace");

    // Transmission time as the peer takes it: range over c, then the clock
    // polynomial solved twice.
    const t_ephGPS e = fromRecord(r);
    // The satellite clock is about 0.12 ms fast, and the satellite moves several decimetres in
    // that time. Leaving out the clock correction would therefore exceed the limit of 5 mm.
    const double t1 = tow - pseudorange / kSpeedOfLight;
    const double ts = t1 - e.TOC;
    double tc = ts;
    for (int i = 0; i < 2; ++i) tc = ts - (e.af0 + e.af1 * tc + e.af2 * tc * tc);
    const double tt = t1 - (e.af0 + e.af1 * tc + e.af2 * tc * tc);
    double xc[4], vv[3];
    e.satellitePosition(r.gpsWeek, tt, xc, vv);
    for (int i = 0; i < 3; ++i)
      QVERIFY2(std::fabs(xc[i] - m.captured(i + 1).toDouble()) < 0.005,
               qPrintable(QString("axis %1: %2 vs %3").arg(i).arg(xc[i], 0, 'f', 4).arg(m.captured(i + 1))));
    // The trace gives the clock in nanoseconds and xc[3] is in seconds. The limit of 0.01 ns
    // equals 3 mm of range.
    QVERIFY2(std::fabs(xc[3] * 1e9 - m.captured(4).toDouble()) < 0.01,
             qPrintable(QString("clock %1 ns vs %2").arg(xc[3] * 1e9, 0, 'f', 4).arg(m.captured(4))));
  }
};

QTEST_GUILESS_MAIN(TestEphemeris)
#include "test_ephemeris.moc"

