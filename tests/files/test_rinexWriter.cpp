// The observation writer as the stream thread drives it: epochs, files,
// periods, appending, the user script and the structural check of every file.
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <memory>

#include "app/zeqSettingsStore.h"
#include "files/zeqRinex.h"
#include "support/FullFileSystem.h"
#include "support/RinexChecker.h"
#include "support/RinexTestEnv.h"

using rinextest::feed;
using rinextest::ObsSpec;
using rinextest::simpleObs;

namespace {
const QDate kGpsEpoch(1980, 1, 6);

// Week and second of week of a GPS calendar time.
void gpsTimeOf(const QDateTime& t, int& week, double& sow) {
  const qint64 ms = QDateTime(kGpsEpoch, QTime(0, 0), Qt::UTC).msecsTo(t);
  week = static_cast<int>(ms / 604800000);
  sow = (ms % 604800000) / 1000.0;
}

t_obs obsAt(char sys, int num, const QDateTime& t) {
  int week;
  double sow;
  gpsTimeOf(t, week, sow);
  return simpleObs(sys, num, week, sow);
}

std::unique_ptr<zeqRinex> makeWriter(const QByteArray& staID = "ABCD0",
                                     const QByteArray& nmea = "no") {
  return std::make_unique<zeqRinex>(staID, QUrl(QStringLiteral("http://user:pw@caster.test:2101/") +
                                                QString::fromLatin1(staID)),
                                    "RTCM_3.0", "47.00", "8.00", nmea, zeqSettingsStore::read());
}

QStringList rinexFiles(const QString& dir) {
  QStringList out;
  for (const QFileInfo& fi : QDir(dir).entryInfoList({QStringLiteral("*O")}, QDir::Files, QDir::Name))
    out << fi.absoluteFilePath();
  return out;
}

QString satellites(const RinexChecker::Epoch& e) {
  QStringList s;
  for (const auto& o : e.observations) s << o.satellite;
  return s.join(QLatin1Char(','));
}
}  // namespace

class TestRinexWriter : public QObject {
  Q_OBJECT
 private:
  std::unique_ptr<QTemporaryDir> dir;
  // Every file a test wrote must pass the structural check.
  void checkAll() {
    for (const QString& f : rinexFiles(dir->path())) {
      const QStringList errors = RinexChecker::check(f);
      QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));
    }
  }
  RinexChecker::Result only() {
    const QStringList files = rinexFiles(dir->path());
    if (files.size() != 1) qWarning() << "files:" << files;
    return files.size() == 1 ? RinexChecker::read(files.first()) : RinexChecker::Result();
  }

 private slots:
  void init() {
    dir = std::make_unique<QTemporaryDir>();
    rinextest::clearSettings();
    rinextest::setSetting(QStringLiteral("rnxPath"), dir->path());
    rinextest::setSetting(QStringLiteral("rnxIntr"), QStringLiteral("1 day"));
    rinextest::setSetting(QStringLiteral("mountPoints"),
                          QStringList{QStringLiteral("//user:pw@caster.test:2101/ABCD0 RTCM_3.0 47.00 8.00 no")});
  }
  void cleanup() {
    checkAll();
    dir.reset();
  }

  void versionSetting_data();
  void versionSetting();
  void defaultHeader_data();
  void defaultHeader();
  void userField_data();
  void userField();
  void fiveHz_data();
  void fiveHz();
  void lateObservations();
  void oneRecordPerSatellite();
  void lossOfLock_data();
  void lossOfLock();
  void rotation_data();
  void rotation();
  void append_data();
  void append();
  void sampling();
  void destructionWritesHeldEpochs_data();
  void destructionWritesHeldEpochs();
  void openFailureLoggedOnce();
  void failedOpenTriedAgainWithinItsPeriod();
  void restartNeverLeavesEndLinesInside_data();
  void restartNeverLeavesEndLinesInside();
  void linkAtTheNameIsRefused_data();
  void linkAtTheNameIsRefused();
  void fullFileSystemLeavesNoTornEpoch();
  void fileNames_data();
  void fileNames();
  void twoStreamsNeverShareAFile();
};

void TestRinexWriter::versionSetting_data() {
  QTest::addColumn<QVariant>("rnxV3");
  QTest::addColumn<QString>("version");
  QTest::newRow("checked") << QVariant(2) << "3.00";
  QTest::newRow("checked as text") << QVariant(QStringLiteral("2")) << "3.00";
  QTest::newRow("unchecked") << QVariant(0) << "2.11";
  QTest::newRow("other value") << QVariant(1) << "2.11";
  QTest::newRow("no key") << QVariant() << "2.11";
}

void TestRinexWriter::versionSetting() {
  QFETCH(QVariant, rnxV3);
  QFETCH(QString, version);
  if (rnxV3.isValid()) rinextest::setSetting(QStringLiteral("rnxV3"), rnxV3);
  const QDateTime t(QDate(2009, 1, 1), QTime(0, 0, 30), Qt::UTC);
  {
    auto w = makeWriter();
    feed(*w, obsAt('G', 5, t));
  }
  QCOMPARE(only().versionText, version);
}

void TestRinexWriter::defaultHeader_data() {
  QTest::addColumn<int>("rnxV3");
  QTest::addColumn<QByteArray>("nmea");
  QTest::addColumn<bool>("positionComment");
  QTest::newRow("2.11 nmea yes") << 0 << QByteArray("yes") << true;
  QTest::newRow("2.11 nmea Yes") << 0 << QByteArray("Yes") << false;
  QTest::newRow("3.00 nmea yes") << 2 << QByteArray("yes") << true;
  QTest::newRow("3.00 nmea no") << 2 << QByteArray("no") << false;
}

void TestRinexWriter::defaultHeader() {
  QFETCH(int, rnxV3);
  QFETCH(QByteArray, nmea);
  QFETCH(bool, positionComment);
  rinextest::setSetting(QStringLiteral("rnxV3"), rnxV3);
  const QDateTime t(QDate(2008, 12, 1), QTime(23, 59, 59, 600), Qt::UTC);
  {
    auto w = makeWriter("ABCD0", nmea);
    feed(*w, obsAt('G', 5, t));
    feed(*w, obsAt('R', 12, t));
  }
  // The nominal epoch (next second) names the file: the next day.
  const QStringList files = rinexFiles(dir->path());
  QCOMPARE(files.size(), 1);
  QCOMPARE(QFileInfo(files.first()).fileName(), QStringLiteral("ABCD3370.08O"));
  const RinexChecker::Result r = RinexChecker::read(files.first());
  QCOMPARE(r.firstObs, t);
  QCOMPARE(r.epochs.size(), 1);
  QCOMPARE(r.epochs.first().time, t);
  const QByteArray first = r.header.at(r.headerLabels.indexOf(QStringLiteral("TIME OF FIRST OBS")));
  QCOMPARE(first, QByteArray("  2008    12    01    23    59   59.6000000     GPS         TIME OF FIRST OBS"));
  const QByteArray marker = r.header.at(r.headerLabels.indexOf(QStringLiteral("MARKER NAME")));
  QCOMPARE(marker, QByteArray("ABCD0").leftJustified(60, ' ') + "MARKER NAME");
  const QByteArray position = r.header.at(r.headerLabels.indexOf(QStringLiteral("APPROX POSITION XYZ")));
  QCOMPARE(position, QByteArray("        0.0000        0.0000        0.0000                  APPROX POSITION XYZ"));
  const QByteArray pgm = r.header.at(1);
  QCOMPARE(pgm.left(40), QByteArray("ZEQ 1.6").leftJustified(20, ' ') + pgm.mid(20, 20));
  // English month names whatever the locale.
  if (rnxV3 == 0) QVERIFY2(QRegularExpression(QStringLiteral("^\\d\\d-[A-Z][a-z]{2}-\\d{4} +$"))
                               .match(QString::fromLatin1(pgm.mid(40, 20))).hasMatch(),
                           pgm.constData());
  QByteArrayList comments;
  for (int i = 0; i < r.header.size(); ++i)
    if (r.headerLabels[i] == QLatin1String("COMMENT")) comments << r.header[i].left(60).trimmed();
  QVERIFY2(comments.contains("RTCM_3 caster.test/ABCD0"), comments.join('|').constData());
  QCOMPARE(comments.contains("NMEA LAT=47.00 LONG=8.00"), positionComment);
  // The account of the stream never reaches the file.
  QVERIFY(!rinextest::readFile(files.first()).contains("pw"));
}

void TestRinexWriter::userField_data() {
  QTest::addColumn<QByteArray>("user");
  QTest::addColumn<QByteArray>("field");
  QTest::newRow("short") << QByteArray("alice") << QByteArray("alice               ");
  QTest::newRow("cut at 20") << QByteArray("abcdefghijklmnopqrstuvwxy") << QByteArray("abcdefghijklmnopqrst");
  QTest::newRow("unset") << QByteArray() << QByteArray(20, ' ');
}

void TestRinexWriter::userField() {
  QFETCH(QByteArray, user);
  QFETCH(QByteArray, field);
  const QByteArray saved = qgetenv("USERNAME");
  if (user.isEmpty()) qunsetenv("USERNAME"); else qputenv("USERNAME", user);
  auto w = makeWriter();
  if (saved.isEmpty()) qunsetenv("USERNAME"); else qputenv("USERNAME", saved);
  feed(*w, obsAt('G', 5, QDateTime(QDate(2009, 1, 1), QTime(0, 0, 30), Qt::UTC)));
  w.reset();
  QCOMPARE(only().header.at(1).mid(20, 20), field);
}

void TestRinexWriter::fiveHz_data() {
  QTest::addColumn<int>("rnxV3");
  QTest::newRow("2.11") << 0;
  QTest::newRow("3.00") << 2;
}

void TestRinexWriter::fiveHz() {
  QFETCH(int, rnxV3);
  rinextest::setSetting(QStringLiteral("rnxV3"), rnxV3);
  const QDateTime start(QDate(2011, 3, 1), QTime(5, 56, 43), Qt::UTC);
  const int epochs = 15;  // three seconds at 5 Hz
  {
    auto w = makeWriter();
    for (int e = 0; e < epochs; ++e) {
      const QDateTime t = start.addMSecs(200 * e);
      for (int s : {3, 7, 21}) feed(*w, obsAt('G', s, t));
      for (int s : {4, 13}) feed(*w, obsAt('R', s, t));
    }
  }
  const RinexChecker::Result r = only();
  QCOMPARE(r.epochs.size(), epochs);
  for (int e = 0; e < epochs; ++e) {
    QCOMPARE(r.epochs[e].time, start.addMSecs(200 * e));
    QCOMPARE(satellites(r.epochs[e]), QStringLiteral("G03,G07,G21,R04,R13"));
  }
}

void TestRinexWriter::lateObservations() {
  const QDateTime t10(QDate(2011, 3, 1), QTime(6, 0, 10), Qt::UTC);
  {
    auto w = makeWriter();
    feed(*w, obsAt('G', 1, t10));
    feed(*w, obsAt('G', 2, t10));
    feed(*w, obsAt('G', 1, t10.addSecs(1)));  // epoch 10 goes to the file
    feed(*w, obsAt('G', 3, t10));             // too late for epoch 10
    feed(*w, obsAt('G', 2, t10.addSecs(1)));
    feed(*w, obsAt('G', 2, t10.addSecs(3)));
    feed(*w, obsAt('G', 4, t10.addSecs(2)));  // late, but its epoch is not on file yet
    feed(*w, obsAt('G', 2, t10.addSecs(4)));
  }
  const RinexChecker::Result r = only();
  QStringList got;
  for (const auto& e : r.epochs) got << e.time.toString(QStringLiteral("ss")) + ':' + satellites(e);
  QCOMPARE(got, (QStringList{"10:G01,G02", "11:G01,G02", "12:G04", "13:G02", "14:G02"}));
}

void TestRinexWriter::oneRecordPerSatellite() {
  const QDateTime t(QDate(2011, 3, 1), QTime(6, 0, 10), Qt::UTC);
  {
    auto w = makeWriter();
    feed(*w, obsAt('G', 1, t));
    feed(*w, obsAt('G', 1, t));
    feed(*w, obsAt('S', 1, t));  // another system, another satellite
    feed(*w, obsAt('G', 1, t.addSecs(1)));
  }
  const RinexChecker::Result r = only();
  QCOMPARE(r.epochs.size(), 2);
  QCOMPARE(satellites(r.epochs[0]), QStringLiteral("G01,S01"));
}

void TestRinexWriter::lossOfLock_data() {
  QTest::addColumn<QList<int>>("slip");
  QTest::addColumn<QList<int>>("lock");
  QTest::addColumn<QByteArray>("flags");  // L1 flag per epoch
  QTest::newRow("growing lock time is no slip") << QList<int>{-1, -1, -1, -1}
                                                << QList<int>{0, 5, 20, 127} << QByteArray("    ");
  QTest::newRow("constant lock time") << QList<int>{-1, -1, -1} << QList<int>{127, 127, 127}
                                      << QByteArray("   ");
  QTest::newRow("lock time drops") << QList<int>{-1, -1, -1} << QList<int>{20, 3, 7}
                                   << QByteArray(" 1 ");
  QTest::newRow("slip counter changes") << QList<int>{2, 2, 3, 3} << QList<int>{-1, -1, -1, -1}
                                        << QByteArray("  1 ");
  QTest::newRow("slip counter steady, lock drops") << QList<int>{4, 4} << QList<int>{30, 2}
                                                   << QByteArray(" 1");
  QTest::newRow("slip counter appears") << QList<int>{-1, 0} << QList<int>{-1, -1}
                                        << QByteArray(" 1");
  QTest::newRow("first observation with indicators") << QList<int>{9} << QList<int>{0}
                                                     << QByteArray(" ");
  QTest::newRow("nothing known") << QList<int>{-1, -1} << QList<int>{-1, -1} << QByteArray("  ");
  QTest::newRow("lock time after unknown") << QList<int>{-1, -1} << QList<int>{-1, 5}
                                           << QByteArray("  ");
}

void TestRinexWriter::lossOfLock() {
  QFETCH(QList<int>, slip);
  QFETCH(QList<int>, lock);
  QFETCH(QByteArray, flags);
  rinextest::setSetting(QStringLiteral("rnxV3"), 2);
  const QDateTime start(QDate(2011, 3, 1), QTime(6, 0, 0), Qt::UTC);
  {
    auto w = makeWriter();
    for (int e = 0; e <= slip.size(); ++e) {
      int week;
      double sow;
      gpsTimeOf(start.addSecs(e), week, sow);
      ObsSpec s;
      s.week = week;
      s.sow = sow;
      s.C1 = 2e7;
      s.L1 = 1e8;
      s.L2 = 8e7;
      s.P2 = 2e7;
      if (e < slip.size()) {
        s.slip1 = s.slip2 = slip[e];
        s.lock1 = s.lock2 = lock[e];
      }
      // SBAS 20 with indicators of its own must not disturb GPS 20.
      ObsSpec sb = s;
      sb.sys = 'S';
      sb.num = 20;
      sb.slip1 = e;
      sb.lock1 = 100 - e;
      s.num = 20;
      feed(*w, rinextest::makeObs(s));
      feed(*w, rinextest::makeObs(sb));
    }
  }
  const RinexChecker::Result r = only();
  QByteArray got, gotL2;
  for (int e = 0; e < slip.size(); ++e) {
    for (const auto& o : r.epochs[e].observations) {
      if (o.satellite != QLatin1String("G20")) continue;
      got += o.lli[r.typesOf(o.satellite).indexOf(QStringLiteral("L1C"))];
      gotL2 += o.lli[r.typesOf(o.satellite).indexOf(QStringLiteral("L2P"))];
    }
  }
  QCOMPARE(got, flags);
  QCOMPARE(gotL2, flags);
}

void TestRinexWriter::rotation_data() {
  QTest::addColumn<int>("rnxV3");
  QTest::newRow("2.11") << 0;
  QTest::newRow("3.00") << 2;
}

void TestRinexWriter::rotation() {
  QFETCH(int, rnxV3);
  rinextest::setSetting(QStringLiteral("rnxV3"), rnxV3);
  rinextest::setSetting(QStringLiteral("rnxIntr"), QStringLiteral("1 min"));
  const QString calls = dir->filePath(QStringLiteral("calls.txt"));
  rinextest::setSetting(QStringLiteral("rnxScript"), rinextest::makeRecordingScript(dir->path(), calls));

  // 2.5 minutes at 0.4 s steps across two minute boundaries.
  const QDateTime start(QDate(2011, 3, 1), QTime(10, 58, 30), Qt::UTC);
  QList<QDateTime> fed;
  {
    auto w = makeWriter();
    for (int e = 0; e < 374; ++e) {
      const QDateTime t = start.addMSecs(400 * e);
      fed << t;
      feed(*w, obsAt('G', 8, t));
      feed(*w, obsAt('R', 2, t));
    }
  }
  const QStringList files = rinexFiles(dir->path());
  QStringList names;
  for (const QString& f : files) names << QFileInfo(f).fileName();
  QCOMPARE(names, (QStringList{"ABCD060K58.11O", "ABCD060K59.11O", "ABCD060L00.11O"}));

  QList<QDateTime> written;
  for (const QString& f : files) {
    const RinexChecker::Result r = RinexChecker::read(f);
    for (const auto& e : r.epochs) {
      written << e.time;
      QCOMPARE(e.observations.size(), 2);
    }
    // An epoch whose nominal second reaches the period end opens the next file.
    QCOMPARE(r.firstObs, r.epochs.first().time);
    const QByteArray content = rinextest::readFile(f);
    const bool endLines = content.endsWith(">                              4  1\nEND OF FILE\n");
    QCOMPARE(endLines, rnxV3 == 2);
  }
  QCOMPARE(written, fed);
  QCOMPARE(RinexChecker::read(files[1]).firstObs,
           QDateTime(QDate(2011, 3, 1), QTime(10, 58, 59, 600), Qt::UTC));

  // The two files closed at their period end, each once; not the last one.
  QStringList got = rinextest::waitForLines(calls, 2);
  got.sort();
  QCOMPARE(got, files.mid(0, 2));
}

void TestRinexWriter::append_data() {
  QTest::addColumn<bool>("reconnected");
  QTest::addColumn<int>("rnxAppend");
  QTest::addColumn<int>("headers");
  QTest::addColumn<int>("epochs");
  QTest::newRow("reconnection before the first file: new file") << true << 0 << 1 << 3;
  QTest::newRow("append setting appends") << false << 2 << 1 << 7;
  QTest::newRow("neither: new file") << false << 0 << 1 << 3;
}

void TestRinexWriter::append() {
  QFETCH(bool, reconnected);
  QFETCH(int, rnxAppend);
  QFETCH(int, headers);
  QFETCH(int, epochs);
  rinextest::setSetting(QStringLiteral("rnxAppend"), rnxAppend);
  const QDateTime start(QDate(2011, 3, 1), QTime(10, 0, 0), Qt::UTC);
  {
    auto w = makeWriter();
    for (int e = 0; e < 2; ++e) feed(*w, obsAt('G', 8, start.addSecs(e)));
    w->markReconnected();  // the open file stays open: nothing changes for it
    for (int e = 2; e < 4; ++e) feed(*w, obsAt('G', 8, start.addSecs(e)));
  }
  // A restart within the period.
  {
    auto w = makeWriter();
    if (reconnected) w->markReconnected();
    for (int e = 10; e < 13; ++e) feed(*w, obsAt('G', 8, start.addSecs(e)));
  }
  const QByteArray content = rinextest::readFile(rinexFiles(dir->path()).value(0));
  QCOMPARE(content.count("END OF HEADER"), headers);
  const RinexChecker::Result r = only();
  QCOMPARE(r.epochs.size(), epochs);
}

void TestRinexWriter::sampling() {
  const QDateTime start(QDate(2011, 3, 1), QTime(10, 0, 0), Qt::UTC);
  {
    auto w = makeWriter();
    for (int e = 0; e < 21; ++e) {
      feed(*w, obsAt('G', 8, start.addSecs(e)), 5);
      feed(*w, obsAt('G', 9, start.addSecs(e)), 5);
    }
    // Epoch 20 is written by the sampled-out observations that follow it.
    feed(*w, obsAt('G', 8, start.addSecs(21)), 5);
    QCOMPARE(RinexChecker::read(QString::fromLocal8Bit(w->currentFileName())).epochs.size(), 5);
  }
  const RinexChecker::Result r = only();
  QCOMPARE(r.epochs.size(), 5);
  for (int k = 0; k < 5; ++k) QCOMPARE(r.epochs[k].time, start.addSecs(5 * k));
}

void TestRinexWriter::destructionWritesHeldEpochs_data() {
  QTest::addColumn<int>("rnxV3");
  QTest::addColumn<int>("rnxAppend");
  QTest::addColumn<bool>("endLines");
  QTest::newRow("2.11") << 0 << 0 << false;
  QTest::newRow("3.00") << 2 << 0 << true;
  QTest::newRow("3.00 appending") << 2 << 2 << false;
}

void TestRinexWriter::destructionWritesHeldEpochs() {
  QFETCH(int, rnxV3);
  QFETCH(int, rnxAppend);
  QFETCH(bool, endLines);
  rinextest::setSetting(QStringLiteral("rnxV3"), rnxV3);
  const QString calls = dir->filePath(QStringLiteral("calls.txt"));
  rinextest::setSetting(QStringLiteral("rnxScript"), rinextest::makeRecordingScript(dir->path(), calls));
  const QDateTime t(QDate(2011, 3, 1), QTime(10, 0, 0), Qt::UTC);
  {
    auto w = makeWriter();
    feed(*w, obsAt('G', 8, t));
    feed(*w, obsAt('G', 9, t));
    QVERIFY(rinexFiles(dir->path()).isEmpty());  // the epoch may still grow
    // Saved while the stream runs: the stream hands the re-read options on.
    rinextest::setSetting(QStringLiteral("rnxAppend"), rnxAppend);
    w->setSettings(zeqSettingsStore::read());
  }
  const RinexChecker::Result r = only();
  QCOMPARE(r.epochs.size(), 1);
  QCOMPARE(r.epochs.first().observations.size(), 2);
  const QByteArray content = rinextest::readFile(rinexFiles(dir->path()).first());
  QCOMPARE(content.endsWith("END OF FILE\n"), endLines);
  QVERIFY(!QFileInfo::exists(calls));
}

void TestRinexWriter::openFailureLoggedOnce() {
  // A plain file where the directory should be: nothing can be opened below it.
  const QString blocker = dir->filePath(QStringLiteral("not-a-dir"));
  QFile(blocker).open(QIODevice::WriteOnly);
  rinextest::setSetting(QStringLiteral("rnxPath"), blocker);
  rinextest::setSetting(QStringLiteral("rnxIntr"), QStringLiteral("1 min"));
  const QString calls = dir->filePath(QStringLiteral("calls.txt"));
  rinextest::setSetting(QStringLiteral("rnxScript"), rinextest::makeRecordingScript(dir->path(), calls));
  QByteArrayList messages;
  const QDateTime start(QDate(2011, 3, 1), QTime(10, 0, 0), Qt::UTC);
  {
    auto w = makeWriter();
    w->setLogSink([&](const QByteArray& m) { messages << m; });
    for (int e = 0; e < 150; e += 10) feed(*w, obsAt('G', 8, start.addSecs(e)));  // 2.5 periods
    rinextest::setSetting(QStringLiteral("rnxPath"), dir->path());
    w->setSettings(zeqSettingsStore::read());
    for (int e = 150; e < 250; e += 10) feed(*w, obsAt('G', 8, start.addSecs(e)));
  }
  int failures = 0;
  for (const QByteArray& m : messages) failures += m.contains("cannot open RINEX file");
  QCOMPARE(failures, 1);
  QVERIFY(messages.first().startsWith("ABCD0: "));
  // Only the file that was written reaches the script.
  const QStringList got = rinextest::waitForLines(calls, 1);
  QCOMPARE(got, QStringList{dir->filePath(QStringLiteral("ABCD060K03.11O"))});
  QCOMPARE(rinexFiles(dir->path()).size(), 2);
}

void TestRinexWriter::failedOpenTriedAgainWithinItsPeriod() {
  // A directory that is missing for a while, as descriptors or space may be.
  const QString later = dir->filePath(QStringLiteral("later"));
  rinextest::setSetting(QStringLiteral("rnxPath"), later);
  QByteArrayList messages;
  const QDateTime t(QDate(2011, 3, 1), QTime(10, 0, 0), Qt::UTC);
  const QString file = later + QStringLiteral("/ABCD0600.11O");
  {
    auto w = makeWriter();
    w->setLogSink([&](const QByteArray& m) { messages << m; });
    feed(*w, obsAt('G', 8, t));
    feed(*w, obsAt('G', 8, t.addSecs(1)));  // epoch 0 fails to open its file
    QVERIFY(QDir().mkpath(later));
    feed(*w, obsAt('G', 8, t.addSecs(2)));  // epoch 1: not tried again yet
    QVERIFY(!QFileInfo::exists(file));
    QTest::qWait(1100);
    feed(*w, obsAt('G', 8, t.addSecs(3)));  // epoch 2 opens the file
    QVERIFY(QFileInfo::exists(file));
  }
  const RinexChecker::Result r = RinexChecker::read(file);
  QVERIFY2(r.errors.isEmpty(), qPrintable(r.errors.join('\n')));
  QCOMPARE(r.firstObs, t.addSecs(2));
  QCOMPARE(r.epochs.size(), 2);
  QCOMPARE(messages.size(), 2);
  QVERIFY2(messages[0].startsWith("ABCD0: cannot open RINEX file " + file.toLocal8Bit() + ": "),
           messages[0].constData());
  QCOMPARE(messages[1], "ABCD0: writing " + file.toLocal8Bit() + " works again");
  QDir(later).removeRecursively();
}

void TestRinexWriter::restartNeverLeavesEndLinesInside_data() {
  QTest::addColumn<int>("rnxAppend");  // of the second run
  QTest::addColumn<int>("epochs");
  QTest::addColumn<int>("endLines");
  QTest::newRow("new file") << 0 << 3 << 1;
  QTest::newRow("appended, end lines dropped") << 2 << 7 << 0;
}

void TestRinexWriter::restartNeverLeavesEndLinesInside() {
  QFETCH(int, rnxAppend);
  QFETCH(int, epochs);
  QFETCH(int, endLines);
  rinextest::setSetting(QStringLiteral("rnxV3"), 2);
  const QDateTime start(QDate(2011, 3, 1), QTime(10, 0, 0), Qt::UTC);
  {
    auto w = makeWriter();
    for (int e = 0; e < 4; ++e) feed(*w, obsAt('G', 8, start.addSecs(e)));
  }  // stopped: the file of the period gets its end lines
  rinextest::setSetting(QStringLiteral("rnxAppend"), rnxAppend);
  {
    // Started again within the period; the caster refuses the first attempt.
    auto w = makeWriter();
    w->markReconnected();
    for (int e = 10; e < 13; ++e) feed(*w, obsAt('G', 8, start.addSecs(e)));
  }
  const QByteArray content = rinextest::readFile(rinexFiles(dir->path()).value(0));
  QCOMPARE(int(content.count("END OF FILE\n")), endLines);
  if (endLines > 0) QVERIFY(content.endsWith(">                              4  1\nEND OF FILE\n"));
  QCOMPARE(int(content.count("END OF HEADER")), 1);
  QCOMPARE(only().epochs.size(), epochs);
}

void TestRinexWriter::linkAtTheNameIsRefused_data() {
  QTest::addColumn<int>("rnxAppend");
  QTest::newRow("new file") << 0;
  QTest::newRow("appending") << 2;
}

void TestRinexWriter::linkAtTheNameIsRefused() {
  QFETCH(int, rnxAppend);
  rinextest::setSetting(QStringLiteral("rnxAppend"), rnxAppend);
  QTemporaryDir outside;
  const QString target = outside.filePath(QStringLiteral("precious"));
  {
    QFile f(target);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("precious\n");
  }
  const QString link = dir->filePath(QStringLiteral("ABCD0600.11O"));
  QVERIFY(QFile::link(target, link));
  QByteArrayList messages;
  const QDateTime t(QDate(2011, 3, 1), QTime(10, 0, 0), Qt::UTC);
  {
    auto w = makeWriter();
    w->setLogSink([&](const QByteArray& m) { messages << m; });
    for (int e = 0; e < 4; ++e) feed(*w, obsAt('G', 8, t.addSecs(e)));
  }
  QCOMPARE(rinextest::readFile(target), QByteArray("precious\n"));
  QVERIFY(QFileInfo(link).isSymLink());
  QCOMPARE(messages,
           QByteArrayList{"ABCD0: cannot open RINEX file " + link.toLocal8Bit() + ": it is a symbolic link"});
  QFile::remove(link);
}

void TestRinexWriter::fullFileSystemLeavesNoTornEpoch() {
  FullFileSystem fs;
  rinextest::setSetting(QStringLiteral("rnxPath"), fs.path());
  const QString file = fs.path() + QStringLiteral("/ABCD0600.11O");
  QByteArrayList messages;
  const QDateTime t(QDate(2011, 3, 1), QTime(10, 0, 0), Qt::UTC);
  const QList<int> sats{1, 3, 5, 7, 9, 11, 13, 15, 17, 19};
  auto epoch = [&](zeqRinex& w, int e) {
    for (int s : sats) feed(w, obsAt('G', s, t.addSecs(e)));
  };
  {
    auto w = makeWriter();
    w->setLogSink([&](const QByteArray& m) { messages << m; });
    for (int e = 0; e < 5; ++e) epoch(*w, e);
    fs.fill();
    for (int e = 5; e < 40; ++e) epoch(*w, e);
    fs.release();
    for (int e = 40; e < 45; ++e) epoch(*w, e);
  }
  const RinexChecker::Result r = RinexChecker::read(file);
  QVERIFY2(r.errors.isEmpty(), qPrintable(r.errors.join('\n')));
  // Every epoch on file is whole; those written before the file system ran
  // full (an epoch is written once the next begins) and after the space
  // returned are there.
  QVERIFY(r.epochs.size() >= 10 && r.epochs.size() < 45);
  for (const auto& e : r.epochs) QCOMPARE(e.observations.size(), sats.size());
  for (int k = 0; k < 4; ++k) QCOMPARE(r.epochs[k].time, t.addSecs(k));
  for (int k = 0; k < 6; ++k) QCOMPARE(r.epochs[r.epochs.size() - 6 + k].time, t.addSecs(39 + k));
  const QByteArray reason = fs.isTmpfs() ? "No space left on device" : "File too large";
  QCOMPARE(messages, (QByteArrayList{"ABCD0: cannot write " + file.toLocal8Bit() + ": " + reason,
                                     "ABCD0: writing " + file.toLocal8Bit() + " works again"}));
  QFile::remove(file);
}

void TestRinexWriter::fileNames_data() {
  QTest::addColumn<QByteArray>("staID");
  QTest::addColumn<QStringList>("mountPoints");
  QTest::addColumn<QString>("interval");
  QTest::addColumn<QDateTime>("epoch");
  QTest::addColumn<QString>("expected");
  const QString e0 = QStringLiteral("//u:p@h:2101/ABCD0 RTCM_3 0 0 no");
  const QString e1 = QStringLiteral("//u:p@h:2101/ABCD1 RTCM_3 0 0 no");
  const QDateTime t(QDate(2008, 12, 1), QTime(10, 17, 30), Qt::UTC);
  QTest::newRow("15 min") << QByteArray("ABCD0") << QStringList{e0} << "15 min" << t << "ABCD336K15.08O";
  QTest::newRow("1 hour") << QByteArray("ABCD0") << QStringList{e0} << "1 hour" << t << "ABCD336K.08O";
  QTest::newRow("1 day") << QByteArray("ABCD0") << QStringList{e0} << "1 day" << t << "ABCD3360.08O";
  QTest::newRow("empty interval") << QByteArray("ABCD0") << QStringList{e0} << "" << t << "ABCD3360.08O";
  QTest::newRow("shared first four") << QByteArray("ABCD1") << QStringList{e0, e1} << "15 min" << t
                                     << "ABCD336K15_1.08O";
  QTest::newRow("short identifier shared") << QByteArray("AB") << QStringList{e0, e1} << "1 day" << t
                                           << "AB3360_.08O";
  QTest::newRow("last slot of the day")
      << QByteArray("ABCD0") << QStringList{e0} << "15 min"
      << QDateTime(QDate(2009, 1, 1), QTime(23, 50), Qt::UTC) << "ABCD001X45.09O";
  QTest::newRow("own case kept") << QByteArray("abCD0") << QStringList{} << "30 min"
                                 << QDateTime(QDate(2009, 1, 1), QTime(0, 0), Qt::UTC)
                                 << "abCD001A00.09O";
  QTest::newRow("path characters made safe") << QByteArray("../x") << QStringList{} << "1 day" << t
                                             << "___x3360.08O";
  QTest::newRow("separator in the rest made safe")
      << QByteArray("ABCD/../y") << QStringList{QStringLiteral("ABCD"), QStringLiteral("ABCD")}
      << "1 day" << t << "ABCD3360__.._y.08O";
}

void TestRinexWriter::fileNames() {
  QFETCH(QByteArray, staID);
  QFETCH(QStringList, mountPoints);
  QFETCH(QString, interval);
  QFETCH(QDateTime, epoch);
  QFETCH(QString, expected);
  rinextest::setSetting(QStringLiteral("mountPoints"), mountPoints);
  rinextest::setSetting(QStringLiteral("rnxIntr"), interval);
  {
    auto w = makeWriter(staID);
    feed(*w, obsAt('G', 8, epoch));
  }
  const QStringList files = rinexFiles(dir->path());
  QCOMPARE(files.size(), 1);
  QCOMPARE(files.first(), QDir(dir->path()).absoluteFilePath(expected));
}

void TestRinexWriter::twoStreamsNeverShareAFile() {
  // Different identifiers that the safe-name rules make equal, and no stream
  // list that would tell them apart.
  rinextest::setSetting(QStringLiteral("mountPoints"), QStringList{});
  const QDateTime t(QDate(2011, 3, 1), QTime(10, 0, 0), Qt::UTC);
  {
    auto a = makeWriter("AB/C");
    auto b = makeWriter("AB\\C");
    for (int e = 0; e < 3; ++e) {
      feed(*a, obsAt('G', 1, t.addSecs(e)));
      feed(*b, obsAt('G', 2, t.addSecs(e)));
    }
    QVERIFY(a->currentFileName() != b->currentFileName());
  }
  const QStringList files = rinexFiles(dir->path());
  QCOMPARE(files.size(), 2);
  QSet<QString> sats;
  for (const QString& f : files) {
    const RinexChecker::Result r = RinexChecker::read(f);
    QCOMPARE(r.epochs.size(), 3);
    for (const auto& e : r.epochs) QCOMPARE(e.observations.size(), 1);
    sats.insert(r.epochs.first().observations.first().satellite);
  }
  QCOMPARE(sats.size(), 2);
}

ZEQ_TEST_MAIN(TestRinexWriter)
#include "test_rinexWriter.moc"
