/*
 * Runs the zeq program on each recording in a temporary home directory, once for each of two RINEX
 * versions, and runs RTKLIB's convbin on the same input. Our output then goes through convbin
 * again, so that both sides are RINEX 3 and the same small parsers can read them. Observation
 * files are compared by epoch and satellite, navigation files by satellite. Measured values are
 * not compared here.
 */
#include <QtTest>

#include "support/RinexChecker.h"
#include "support/Peers.h"

// End to end: recorded streams converted offline by the zeq program into
// RINEX files, read back by RTKLIB and compared with RTKLIB's own conversion
// of the same recording.

namespace {
// The two flags choose which checks run for a recording. The date and time go to both programs,
// since RTCM messages do not carry the full date.
struct Recording {
  const char* file;
  const char* format;  // zeq format name
  const char* rtklibFormat;
  const char* date;
  const char* time;
  bool observations;
  bool ephemeris;
  // Expected in our own file, not in RTKLIB's; not looked at when observations is false.
  int epochs;  // RTKLIB loses the first 63 of usno after a failed CRC
};

const Recording kRecordings[] = {
    {"rtcm3/gras-2011-03-01.rtcm3", "RTCM_3", "rtcm3", "2011-03-01", "05:57:00", true, false, 84},
    {"rtcm3/usno-2011-03-01.rtcm3", "RTCM_3", "rtcm3", "2011-03-01", "06:02:00", true, false, 166},
    {"rtcm3/bndm-2020-01-25.rtcm3", "RTCM_3", "rtcm3", "2020-01-25", "02:16:10", true, false, 33},
    {"rtcm3/msm-eph-2016-04-06.rtcm3", "RTCM_3", "rtcm3", "2016-04-06", "20:38:30", false, true, 0},
    {"rtcm3/eph-2024-08-18.rtcm3", "RTCM_3", "rtcm3", "2024-08-18", "21:14:40", false, true, 0},
    {"rtcm2/bend-2020-01.rtcm2", "RTCM_2", "rtcm2", "2020-01-20", "10:50:00", true, false, 28},
};

// Empty when the tool is not on the search path.
QString tool(const char* name) { return QStandardPaths::findExecutable(QString::fromLatin1(name)); }

// True means that the program ended by itself within 60 seconds, not that it succeeded: a non-zero
// exit code is passed on through exitCode alone. On a timeout or a failed start, out and exitCode
// keep their old values.
bool run(const QString& program, const QStringList& args, const QProcessEnvironment& env,
         QByteArray* out = nullptr, int* exitCode = nullptr) {
  QProcess p;
  p.setProcessEnvironment(env);
  // Nothing a run writes lands beside the test.
  if (env.contains(QStringLiteral("HOME"))) p.setWorkingDirectory(env.value(QStringLiteral("HOME")));
  p.start(program, args);
  if (!p.waitForFinished(60000)) {
    p.kill();
    // Reaps the killed process before the QProcess object goes away.
    p.waitForFinished();
    return false;
  }
  // Standard error follows all of standard output, so the order in time is lost.
  if (out) *out = p.readAllStandardOutput() + p.readAllStandardError();
  if (exitCode) *exitCode = p.exitCode();
  return p.exitStatus() == QProcess::NormalExit;
}

// Epoch time -> sorted satellites, from a RINEX 3 observation file.
QMap<QString, QStringList> epochsOf(const QString& path) {
  QMap<QString, QStringList> epochs;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return epochs;
  bool inHeader = true;
  QString current;
  for (const QByteArray& raw : f.readAll().split('\n')) {
    const QString line = QString::fromLatin1(raw);
    if (inHeader) {
      // Header labels start at column 60. The line with this label still belongs to the header,
      // hence the continue.
      inHeader = !line.mid(60).startsWith("END OF HEADER");
      continue;
    }
    if (line.startsWith('>')) {
      // Skips "> " and takes the date and time. Collapsing the blanks makes equal times equal keys
      // even if they are padded differently.
      current = line.mid(2, 27).simplified();
      // Creates the entry even when no satellite follows, so that an empty epoch is counted.
      epochs[current];
    } else if (!current.isEmpty() && line.size() >= 3) {
      // The first three characters name the satellite, such as G05.
      epochs[current] << line.left(3);
    }
  }
  // The order of satellites within an epoch may differ between the two programs and does not
  // matter.
  for (QStringList& sats : epochs) sats.sort();
  return epochs;
}

QStringList navSatellites(const QString& path, bool version3) {
  QStringList sats;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return sats;
  bool inHeader = true;
  for (const QByteArray& raw : f.readAll().split('\n')) {
    const QString line = QString::fromLatin1(raw);
    if (inHeader) {
      inHeader = !line.mid(60).startsWith("END OF HEADER");
      continue;
    }
    // A record starts with its satellite in the first column while its continuation lines start
    // with blanks, so each record gives one name. Systems other than GPS (G) and GLONASS (R) are
    // left out.
    if (version3 && (line.startsWith('G') || line.startsWith('R'))) sats << line.left(3);
  }
  // A satellite can have several records; what counts is that it is there.
  sats.removeDuplicates();
  sats.sort();
  return sats;
}
}  // namespace

class TestOfflineRecordings : public QObject {
  Q_OBJECT
 private slots:
  void convertsLikeRtklib_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("version");
    for (int i = 0; i < int(sizeof(kRecordings) / sizeof(kRecordings[0])); ++i) {
      // Six recordings in two versions give twelve rows, named like "rtcm3/gras-2011-03-01.rtcm3
      // v2".
      for (int v : {2, 3}) QTest::newRow(QStringLiteral("%1 v%2").arg(kRecordings[i].file).arg(v).toLatin1()) << i << v;
    }
  }
  void convertsLikeRtklib() {
    QFETCH(int, index);
    QFETCH(int, version);
    const Recording& rec = kRecordings[index];
    const QString input = QStringLiteral(ZEQ_DATA_DIR "/") + rec.file;
    ZEQ_NEED(QFile::exists(input), "recording not available");
    const QString convbin = tool("convbin");
    ZEQ_NEED(!convbin.isEmpty(), "convbin (rtklib) not installed");

    QTemporaryDir home;
    QDir(home.path()).mkpath(".config/OKV");
    QDir(home.path()).mkpath("rinex");
    QDir(home.path()).mkpath("nav");
    {
      // The settings reach the disk when s is destroyed at the end of this block, before the
      // program starts.
      QSettings s(home.filePath(".config/OKV/OKV_NTRIP_Client.conf"), QSettings::IniFormat);
      s.setValue("rnxPath", home.filePath("rinex"));
      s.setValue("rnxIntr", "1 day");
      s.setValue("ephPath", home.filePath("nav"));
      s.setValue("ephIntr", "1 day");
      s.setValue("rnxV3", version == 3 ? 2 : 0);
      s.setValue("ephV3", 2);
      s.setValue("logFile", home.filePath("zeq.log"));
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    // If set, this variable would take precedence over .config in the home directory, and the
    // program would miss the settings written above.
    env.remove("XDG_CONFIG_HOME");
    QByteArray out;
    int code = -1;
    QVERIFY(run(QStringLiteral(ZEQ_BINARY),
                {"--file", input, "--format", rec.format, "--date", rec.date, "--time", rec.time}, env,
                &out, &code));
    // Checked apart from run, which also returns true for a program that ends with an error code.
    QVERIFY2(code == 0, out.constData());
    QVERIFY2(out.contains("no more data"), out.constData());

    // RTKLIB's own conversion of the recording.
    const QString date = QString::fromLatin1(rec.date).replace('-', '/');
    const QString refObs = home.filePath("ref.obs");
    const QString refNav = home.filePath("ref.nav");
    // The reference is version 3.00 for both rows, whatever version our own file has.
    QVERIFY(run(convbin, {"-r", rec.rtklibFormat, "-tr", date, rec.time, "-v", "3.00", "-o", refObs,
                          "-n", refNav, input}, env));

    if (rec.observations) {
      const QStringList files = QDir(home.filePath("rinex")).entryList(QDir::Files);
      // With an interval of one day the whole recording must land in a single file.
      QCOMPARE(files.size(), 1);
      const QString ours = home.filePath("rinex/" + files[0]);
      QVERIFY2(files[0].endsWith("O"), qPrintable(files[0]));
      // Checked before convbin reads the file, since a tolerant reader could hide format errors.
      const QStringList problems = RinexChecker::check(ours);
      QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
      // RTKLIB reads our file: its RINEX 3 rewrite holds the same epochs and
      // satellites as its conversion of the recording.
      const QString reread = home.filePath("reread.obs");
      QVERIFY(run(convbin, {"-r", "rinex", "-v", "3.00", "-o", reread, ours}, env));
      const auto expected = epochsOf(refObs);
      const auto actual = epochsOf(reread);
      QVERIFY(!expected.isEmpty());
      // Our file may hold more epochs than the reference, as with usno, so the count comes from
      // the table. The loop then asks only that every epoch of the reference is in ours.
      QCOMPARE(actual.size(), rec.epochs);
      for (auto it = expected.begin(); it != expected.end(); ++it) {
        QVERIFY2(actual.contains(it.key()), qPrintable(it.key()));
        // An epoch in both files must have exactly the same satellites, none missing and none
        // added.
        QCOMPARE(actual.value(it.key()), it.value());
      }
    }
    if (rec.ephemeris) {
      const QStringList files = QDir(home.filePath("nav")).entryList(QDir::Files);
      QCOMPARE(files.size(), 1);
      const QString ours = home.filePath("nav/" + files[0]);
      const QString reread = home.filePath("reread.nav");
      QVERIFY(run(convbin, {"-r", "rinex", "-v", "3.00", "-n", reread, ours}, env));
      const QStringList theirs = navSatellites(refNav, true);
      const QStringList mine = navSatellites(reread, true);
      // Without this, two empty lists would compare as equal.
      QVERIFY(!mine.isEmpty());
      // Slots beyond the 24 GLONASS slots are not kept in the files.
      QStringList expected;
      // G satellites are kept whatever their number; an R25 is taken out, R24 stays. Filtering
      // keeps the sorted order, so the lists can be compared directly.
      for (const QString& s : theirs)
        if (s[0] == 'G' || s.mid(1).toInt() <= 24) expected << s;
      QCOMPARE(mine, expected);
    }
  }
};

QTEST_GUILESS_MAIN(TestOfflineRecordings)
#include "test_offlineRecordings.moc"
