// Navigation files written from the broadcasts of a recording are read back
// by RTKLIB (an independent implementation) and carry the same parameters
// as the file RTKLIB's convbin writes from that recording.
//
// The records are built from the values of convbin's own navigation file:
// the RTCM 3 parser lives elsewhere, and this way the comparison checks only
// the writer.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>

#include "core/gpsTime.h"
#include "files/zeqNavWriter.h"
#include "support/Peers.h"

namespace {
// The path is joined by literal concatenation, so ZEQ_DATA_DIR has to be defined as a quoted
// string.
const char kRecording[] = ZEQ_DATA_DIR "/rtcm3/msm-eph-2016-04-06.rtcm3";

// One record as it stands in the file, without conversion. values keeps file order: three numbers
// from the first line, then those of the orbit lines, so index 3 is the first number of the first
// orbit line. toGps() and toGlonass() depend on these positions.
struct NavRecord {
  char system = 0;  // 'G' or 'R'
  int number = 0;
  QDateTime epoch;  // GPS time for GPS, UTC for GLONASS
  QList<double> values;
};

double number(QByteArray token) {
  token.replace('D', 'e');
  return token.toDouble();
}

// Reads the records of a RINEX 2.11 or 3.00 navigation file; fileSystem is
// the system of a version 2 file ('G' for a .N file, 'R' for a .G file).
QList<NavRecord> readNav(const QString& path, char fileSystem) {
  // A file that cannot be opened gives an empty list; callers notice it when they compare or check
  // sizes.
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QList<QByteArray> lines = f.readAll().split('\n');
  int i = 0;
  while (i < lines.size() && !lines[i].contains("END OF HEADER")) ++i;
  // Steps over the END OF HEADER line itself. If there was none, the index is now past the end and
  // the loop below does not run.
  ++i;
  QList<NavRecord> out;
  while (i < lines.size() && !lines[i].trimmed().isEmpty()) {
    // Fields are split at blanks and not by column, so neighbouring numbers must have a blank
    // between them.
    QList<QByteArray> tokens = lines[i].simplified().split(' ');
    NavRecord r;
    // A version 3 record starts with a token such as G05 or R01. In version 2 it is a bare number,
    // and the system has to come from the caller.
    if (tokens[0].size() == 3 && (tokens[0][0] == 'G' || tokens[0][0] == 'R')) {
      r.system = tokens[0][0];
      r.number = tokens[0].mid(1).toInt();
    } else {
      r.system = fileSystem;
      r.number = tokens[0].toInt();
    }
    int year = tokens[1].toInt();
    // Version 2 files have two-digit years: 16 becomes 2016.
    if (year < 100) year += 2000;
    const double sec = tokens[6].toDouble();
    r.epoch = QDateTime(QDate(year, tokens[2].toInt(), tokens[3].toInt()),
                        QTime(tokens[4].toInt(), tokens[5].toInt(), static_cast<int>(sec)),
                        Qt::UTC);
    // Token 0 is the satellite and 1 to 6 are the epoch; what follows are the three values of the
    // first line.
    for (int t = 7; t < tokens.size(); ++t) r.values << number(tokens[t]);
    // The count also decides how far to step to the next record, so the file may hold GPS and
    // GLONASS records only. A system with another number of lines would put the reader out of
    // step.
    const int orbitLines = r.system == 'G' ? 7 : 3;
    for (int k = 1; k <= orbitLines && i + k < lines.size(); ++k) {
      for (const QByteArray& t : lines[i + k].simplified().split(' ')) {
        if (!t.isEmpty()) r.values << number(t);
      }
    }
    out << r;
    i += orbitLines + 1;
  }
  return out;
}

// Seconds from the start of the given GPS week, which need not be the week gpsTime lies in; the
// result is then negative or above 604800. For 2016-04-06 22:00 and week 1891, which starts on 3
// April, it is 3 * 86400 + 79200 = 338400.
int weekSeconds(const QDateTime& gpsTime, int week) {
  const QDateTime start = QDateTime(QDate(1980, 1, 6), QTime(0, 0), Qt::UTC).addDays(7LL * week);
  return static_cast<int>(start.secsTo(gpsTime));
}

gpsephemeris toGps(const NavRecord& r) {
  const QList<double>& v = r.values;
  gpsephemeris e;
  e.prn = r.number;
  // The week must be set before TOC, which is counted from its start.
  e.gpsWeek = static_cast<int>(v[21]);
  e.TOC = weekSeconds(r.epoch, e.gpsWeek);
  e.af0 = v[0];
  e.af1 = v[1];
  e.af2 = v[2];
  e.IODE = static_cast<int>(v[3]);
  e.Crs = v[4];
  e.deltaN = v[5];
  e.M0 = v[6];
  e.Cuc = v[7];
  e.e = v[8];
  e.Cus = v[9];
  e.sqrtA = v[10];
  e.TOE = static_cast<int>(v[11]);
  e.Cic = v[12];
  e.OMEGA0 = v[13];
  e.Cis = v[14];
  e.i0 = v[15];
  e.Crc = v[16];
  e.omega = v[17];
  e.OMEGADOT = v[18];
  e.IDOT = v[19];
  // The field is a sum of two bits, 2 for the C/A code and 1 for the P code, so 3 sets both flags.
  const int codes = static_cast<int>(v[20]);
  e.flags = ((codes & 2) ? GPSEPHF_L2CACODE : 0) | ((codes & 1) ? GPSEPHF_L2PCODE : 0) |
            (v[22] != 0 ? GPSEPHF_L2PCODEDATA : 0);
  // The file gives the accuracy in metres and the record wants an index: the search stops at the
  // first index whose metres are not below the value, and at 15 at the latest.
  e.uraIndex = 0;
  while (e.uraIndex < 15 && zeqNavWriter::uraMetres(e.uraIndex) < v[23]) ++e.uraIndex;
  e.svHealth = static_cast<int>(v[24]);
  e.TGD = v[25];
  e.IODC = static_cast<int>(v[26]);
  e.TOW = static_cast<int>(v[27]);
  return e;
}

glonassephemeris toGlonass(const NavRecord& r) {
  const QList<double>& v = r.values;
  glonassephemeris g;
  g.slotNumber = r.number;
  // Decoded at the epoch itself, in GPS time.
  double tow;
  gpsWeekAndSecondsFromUtc(r.epoch, g.gpsWeek, tow);
  g.gpsTow = static_cast<int>(tow);
  // tb counts seconds of the Moscow day, three hours ahead of UTC. 20:45 UTC is 74700, so tb is
  // 85500; from 21:00 UTC on the remainder wraps it into the next day.
  g.tb = (r.epoch.time().msecsSinceStartOfDay() / 1000 + 10800) % 86400;
  // The file carries the clock bias with its sign reversed.
  g.tau = -v[0];
  g.gamma = v[1];
  // The first remainder drops whole days, since the value read may count from the start of the
  // week. Then it is shifted to Moscow time: 79200 + 10800 = 90000, which wraps to 3600.
  g.tk = (static_cast<int>(std::fmod(v[2], 86400.0)) + 10800) % 86400;
  g.xPos = v[3];
  g.xVel = v[4];
  g.xAcc = v[5];
  g.flags = v[6] != 0 ? GLOEPHF_UNHEALTHY : 0;
  g.yPos = v[7];
  g.yVel = v[8];
  g.yAcc = v[9];
  g.frequencyNumber = static_cast<int>(v[10]);
  g.zPos = v[11];
  g.zVel = v[12];
  g.zAcc = v[13];
  g.E = static_cast<int>(v[14]);
  return g;
}

// True only for a normal exit with code 0. A program that cannot start, crashes or runs for more
// than two minutes counts as failed; after a kill the second wait lets the process end before its
// QProcess object is destroyed.
bool run(const QString& program, const QStringList& args, const QString& dir) {
  QProcess p;
  p.setWorkingDirectory(dir);
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(program, args);
  if (!p.waitForFinished(120000)) {
    p.kill();
    p.waitForFinished();
    return false;
  }
  return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// An empty prefix matches all lines. A missing file gives an empty list, so callers must check
// that they got something.
QList<QByteArray> linesOf(const QString& path, const QByteArray& prefix) {
  QFile f(path);
  QList<QByteArray> out;
  if (!f.open(QIODevice::ReadOnly)) return out;
  for (const QByteArray& line : f.readAll().split('\n')) {
    if (line.startsWith(prefix)) out << line;
  }
  return out;
}
}  // namespace

class TestNavRtklib : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void sameParametersAsConvbin_data();
  void sameParametersAsConvbin();
  void rtklibReadsThemAlike_data();
  void rtklibReadsThemAlike();

 private:
  QTemporaryDir dir;
  QString convbin, rnx2rtkp;
  // The records of ref24.nav in file order, filled once by initTestCase() and compared against by
  // both tests.
  QList<NavRecord> reference;
  QString v3File, v2GpsFile, v2GlonassFile;
};

void TestNavRtklib::initTestCase() {
  convbin = QStandardPaths::findExecutable("convbin");
  rnx2rtkp = QStandardPaths::findExecutable("rnx2rtkp");
  ZEQ_NEED(!(convbin.isEmpty() || rnx2rtkp.isEmpty()), "RTKLIB (convbin, rnx2rtkp) is not installed");
  ZEQ_NEED(QFile::exists(kRecording), "recording msm-eph-2016-04-06.rtcm3 is missing");
  QVERIFY(dir.isValid());
  // GPS and GLONASS only: the other systems' broadcasts are not ours to write.
  QVERIFY(run(convbin,
              {"-r", "rtcm3", "-tr", "2016/04/06", "20:38:00", "-v", "3.00", "-y", "E", "-y", "C",
               "-y", "J", "-y", "S", "-y", "I", "-o", "ref.obs", "-n", "ref.nav", kRecording},
              dir.path()));
  const QList<NavRecord> all = readNav(dir.filePath("ref.nav"), 0);
  QVERIFY(all.size() > 40);
  // Our tables hold GLONASS slots 1 to 24; a record for another slot goes to
  // the port only. The reference file loses such records too.
  QFile in(dir.filePath("ref.nav"));
  QFile filtered(dir.filePath("ref24.nav"));
  QVERIFY(in.open(QIODevice::ReadOnly) && filtered.open(QIODevice::WriteOnly));
  int skip = 0;
  for (const QByteArray& line : in.readAll().split('\n')) {
    // A version 3 GLONASS record takes four lines, the first and three orbit lines, and all of
    // them have to go. In a header line with text after a leading R, toInt() gives 0, so it is
    // kept.
    if (line.startsWith('R') && line.mid(1, 2).toInt() > 24) skip = 4;
    if (skip > 0) {
      --skip;
      continue;
    }
    filtered.write(line + '\n');
  }
  filtered.close();
  for (const NavRecord& r : all) {
    if (r.system != 'R' || r.number <= 24) reference << r;
  }
  // Reading the filtered file back shows that dropping lines removed the same number of records as
  // dropping entries from the list.
  QCOMPARE(readNav(dir.filePath("ref24.nav"), 0).size(), reference.size());

  const QString out = dir.path() + QLatin1Char('/');
  const QString program = QStringLiteral("ZEQ 1.6").leftJustified(20);
  const QString user = QStringLiteral("tester").leftJustified(20);
  // The clock gives the file names below: 6 April 2016 is day 31 + 29 + 31 + 6 = 97, hence
  // BRDC0970.16.
  setOfflineClock(QDateTime(QDate(2016, 4, 6), QTime(20, 38, 40), Qt::UTC));
  for (int version : {3, 2}) {
    zeqNavWriter nav(version, out, program, user, nullptr);
    nav.rotate(QStringLiteral("1 day"), false);
    // All records are added, including slots above 24, because the port text must come back for
    // those as well. Each writer is destroyed at the end of its pass, before the files are read.
    for (const NavRecord& r : all) {
      const QByteArray port = r.system == 'G' ? nav.addGps(toGps(r))
                                              : nav.addGlonass(toGlonass(r));
      QVERIFY(port.startsWith(QByteArray(1, r.system) + QByteArray::number(r.number).rightJustified(2, '0') + ' '));
    }
  }
  v3File = out + "BRDC0970.16P";
  v2GpsFile = out + "BRDC0970.16N";
  v2GlonassFile = out + "BRDC0970.16G";
}

void TestNavRtklib::sameParametersAsConvbin_data() {
  QTest::addColumn<int>("version");
  QTest::newRow("3.00 mixed") << 3;
  QTest::newRow("2.11 GPS and GLONASS") << 2;
}

void TestNavRtklib::sameParametersAsConvbin() {
  QFETCH(int, version);
  QList<NavRecord> ours;
  if (version == 3) {
    ours = readNav(v3File, 0);
  } else {
    ours = readNav(v2GpsFile, 'G') + readNav(v2GlonassFile, 'R');
  }
  QList<NavRecord> expected = reference;
  if (version == 2) {
    // The version 2 files are read as all GPS and then all GLONASS records, while the reference
    // has them mixed. The sort must be stable so that records of one system keep their file order.
    std::stable_sort(expected.begin(), expected.end(),
                     [](const NavRecord& a, const NavRecord& b) { return a.system < b.system; });
  }
  // Equal sizes also mean that the writer took no reference record for a repeat.
  QCOMPARE(ours.size(), expected.size());
  for (int i = 0; i < ours.size(); ++i) {
    const NavRecord& a = ours[i];
    const NavRecord& b = expected[i];
    const QByteArray where = QByteArray(1, b.system) + QByteArray::number(b.number);
    QVERIFY2(a.system == b.system && a.number == b.number, where.constData());
    QVERIFY2(a.epoch == b.epoch, (where + " epoch " + a.epoch.toString().toLatin1()).constData());
    QCOMPARE(a.values.size(), b.values.size());
    for (int k = 0; k < a.values.size(); ++k) {
      double x = a.values[k];
      double y = b.values[k];
      if (b.system == 'G' && k == 28) continue;            // fit interval: not broadcast here
      // Only the reference value is reduced, so ours has to lie within one day already.
      if (b.system == 'R' && k == 2) y = std::fmod(y, 86400.0);  // frame time of day
      // Eleven decimals against convbin's twelve.
      QVERIFY2(std::fabs(x - y) <= 1e-11 * std::fabs(y),
               (where + " value " + QByteArray::number(k) + ": " + QByteArray::number(x, 'g', 15) +
                " != " + QByteArray::number(y, 'g', 15))
                   .constData());
    }
  }
}

void TestNavRtklib::rtklibReadsThemAlike_data() {
  QTest::addColumn<int>("version");
  QTest::newRow("3.00 mixed") << 3;
  QTest::newRow("2.11 GPS and GLONASS") << 2;
}

void TestNavRtklib::rtklibReadsThemAlike() {
  QFETCH(int, version);
  const QString tag = QString::number(version);
  QStringList navs = version == 3 ? QStringList{v3File} : QStringList{v2GpsFile, v2GlonassFile};
  // Single positioning with GPS and GLONASS; -y 2 makes rnx2rtkp write residuals to the .stat file
  // and -x 3 a trace to the .trace file, both read below.
  const QStringList common = {"-p", "0", "-sys", "G,R", "-y", "2", "-x", "3"};
  // Both runs use the same observations and options, so a difference can come only from the
  // navigation files.
  QVERIFY(run(rnx2rtkp, common + QStringList{"-o", "ref" + tag + ".pos", "ref.obs", "ref24.nav"},
              dir.path()));
  QVERIFY(run(rnx2rtkp, common + QStringList{"-o", "ours" + tag + ".pos", "ref.obs"} + navs,
              dir.path()));

  // No complaint (trace levels 1 and 2 are errors and warnings), and every
  // record read.
  const QList<QByteArray> trace = linesOf(dir.filePath("ours" + tag + ".pos.trace"), "");
  for (const QByteArray& line : trace) {
    QVERIFY2(!line.startsWith("1 ") && !line.startsWith("2 "), line.constData());
  }
  const QList<QByteArray> refCount = linesOf(dir.filePath("ref" + tag + ".pos.trace"), "3 uniqnav");
  const QList<QByteArray> ourCount = linesOf(dir.filePath("ours" + tag + ".pos.trace"), "3 uniqnav");
  QCOMPARE(ourCount, refCount);
  // Two missing trace files would compare equal as empty lists.
  QVERIFY(!ourCount.isEmpty());

  // Satellites used, their azimuth, elevation and residual per epoch.
  const QList<QByteArray> refSat = linesOf(dir.filePath("ref" + tag + ".pos.stat"), "$SAT");
  const QList<QByteArray> ourSat = linesOf(dir.filePath("ours" + tag + ".pos.stat"), "$SAT");
  QVERIFY(refSat.size() > 100);
  QCOMPARE(ourSat.size(), refSat.size());
  bool glonassSeen = false;
  for (int i = 0; i < refSat.size(); ++i) {
    const QList<QByteArray> a = ourSat[i].split(',');
    const QList<QByteArray> b = refSat[i].split(',');
    QCOMPARE(a.mid(0, 5), b.mid(0, 5));  // epoch, satellite, frequency
    glonassSeen = glonassSeen || b[3].startsWith('R');
    // 0.11 lets the first decimal of an angle differ by one, with a little room for floating-point
    // error.
    QVERIFY2(std::fabs(a[5].toDouble() - b[5].toDouble()) <= 0.11, ourSat[i].constData());
    QVERIFY2(std::fabs(a[6].toDouble() - b[6].toDouble()) <= 0.11, ourSat[i].constData());
    QVERIFY2(std::fabs(a[7].toDouble() - b[7].toDouble()) <= 0.002, ourSat[i].constData());
  }
  // Without this check the comparison would also pass if RTKLIB had used GPS satellites alone.
  QVERIFY(glonassSeen);

  const QList<QByteArray> refPos = linesOf(dir.filePath("ref" + tag + ".pos.stat"), "$POS");
  const QList<QByteArray> ourPos = linesOf(dir.filePath("ours" + tag + ".pos.stat"), "$POS");
  QCOMPARE(ourPos.size(), refPos.size());
  for (int i = 0; i < refPos.size(); ++i) {
    const QList<QByteArray> a = ourPos[i].split(',');
    const QList<QByteArray> b = refPos[i].split(',');
    // Week, time of week and solution status must match exactly; the three coordinates after them
    // may differ by 2 mm.
    QCOMPARE(a.mid(0, 4), b.mid(0, 4));
    for (int k = 4; k < 7; ++k) {
      QVERIFY2(std::fabs(a[k].toDouble() - b[k].toDouble()) <= 0.002, ourPos[i].constData());
    }
  }
}

QTEST_GUILESS_MAIN(TestNavRtklib)
#include "test_navRtklib.moc"

