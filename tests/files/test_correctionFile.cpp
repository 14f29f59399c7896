// Correction files: the lines a correction decoder emits, written to the
// stream's file of the current period as the stream thread connects them.
#include <QtTest>

#include "app/zeqSettingsStore.h"
#include "core/gpsTime.h"
#include "decoders/rtcm3/RTCM3coDecoder.h"
#include "files/zeqCorrectionFile.h"
#include "support/CorrectionFrames.h"

namespace {
QByteArray readFile(const QString& name) {
  QFile f(name);
  if (!f.open(QIODevice::ReadOnly)) return QByteArray("<missing>");
  return f.readAll();
}

// A correction decoder with the stream's correction file on its lines.
class Stream : public RTCM3coDecoder {
 public:
  // The station ID goes to the decoder and to the file, whose name begins with it. Messages from
  // the file end up in log, where the tests count them.
  explicit Stream(const QString& staID)
      : RTCM3coDecoder(staID), file(staID, zeqSettingsStore::read(), [this](const QByteArray& m) { log << m; }) {
    // A functor connected without a receiver object runs inside the emit, so a line has been
    // handed to the file by the time decode() returns and the tests can look at the result at
    // once.
    QObject::connect(this, &RTCM3coDecoder::newCorrLine,
                     [this](const QString& line, const QString&, long) { file.write(line); });
  }
  zeqCorrectionFile file;
  QByteArrayList log;
};

// Returns the decoder's own result, 0 in all the tests here; the collected error texts are
// dropped.
int feed(RTCM3coDecoder& decoder, const QByteArray& bytes) {
  std::vector<std::string> errors;
  return decoder.decode(bytes.constData(), bytes.size(), errors);
}
}  // namespace

class TestCorrectionFile : public QObject {
  Q_OBJECT
 private slots:
  // Clears the path set by the test before. noPathNoFile() relies on this, as it sets none itself.
  void init() { setCorrectionSettings(QString()); }
  void fileName_data();
  void fileName();
  void fileRotationAcrossPeriod();
  void fileStartsAnew();
  void noPathNoFile();
  void unopenableFileLoggedOnce();
  void unsetVariableWritesNothing();

 private:
  // One folder serves the whole run, so the tests keep apart by using subfolders of their own,
  // such as rot and anew.
  QTemporaryDir dir;
};

void TestCorrectionFile::fileName_data() {
  QTest::addColumn<QString>("corrPath");  // relative to the temporary folder; "" none
  QTest::addColumn<QString>("staID");
  QTest::addColumn<QString>("interval");
  QTest::addColumn<QString>("clock");
  QTest::addColumn<QString>("file");
  // 23 January is day 023 of the year, and a daily file has 0 in place of the hour letter: WXYZ7 +
  // 023 + 0 + .09C.
  QTest::newRow("one day") << "corr" << "WXYZ7" << "1 day" << "2009-01-23T10:15:00" << "corr/WXYZ70230.09C";
  QTest::newRow("trailing separator") << "corr/" << "WXYZ7" << "1 day" << "2009-01-23T10:15:00" << "corr/WXYZ70230.09C";
  QTest::newRow("one hour") << "corr" << "WXYZ7" << "1 hour" << "2009-01-23T10:15:00" << "corr/WXYZ7023K.09C";
  // Hours count from A, so 10 is K; the quarter of an hour that holds 10:15 adds its starting
  // minute, 15.
  QTest::newRow("15 minutes") << "corr" << "WXYZ7" << "15 min" << "2009-01-23T10:15:00" << "corr/WXYZ7023K15.09C";
  QTest::newRow("last day of a year") << "corr" << "ABCD" << "1 day" << "2010-12-31T23:59:59" << "corr/ABCD3650.10C";
  // Both dots and both slashes become underscores, so "../x/y" turns into "___x_y" and the file
  // stays in corr.
  QTest::newRow("station with separators") << "corr" << "../x/y" << "1 day" << "2009-01-23T10:15:00" << "corr/___x_y0230.09C";
  QTest::newRow("environment variable") << "${ZEQ_TEST_CORR_DIR}" << "ENV1" << "1 day" << "2009-01-23T10:15:00" << "envcorr/ENV10230.09C";
}

void TestCorrectionFile::fileName() {
  QFETCH(QString, corrPath);
  QFETCH(QString, staID);
  QFETCH(QString, interval);
  QFETCH(QString, clock);
  QFETCH(QString, file);
  QDir(dir.path()).mkpath(QStringLiteral("corr"));
  QDir(dir.path()).mkpath(QStringLiteral("envcorr"));
  qputenv("ZEQ_TEST_CORR_DIR", dir.filePath(QStringLiteral("envcorr")).toLocal8Bit());
  const QString previous = QDir::currentPath();
  // A file written under a relative name would land in the temporary folder and not where the test
  // was started.
  QDir::setCurrent(dir.path());
  // A path that begins with $ is stored as it stands; putting the folder in front would give a
  // different path from the one the variable holds.
  setCorrectionSettings(corrPath.startsWith('$') ? corrPath : dir.filePath(corrPath), interval);
  setClock(clock);
  {
    Stream decoder(staID);
    QCOMPARE(feed(decoder, frame(4051, 115710, {kExampleSat})), 0);
  }
  QDir::setCurrent(previous);
  const QString path = dir.filePath(file);
  QVERIFY2(QFile::exists(path), qPrintable(path));
  // Only the end is compared because the line begins with the GPS week, which is not the same for
  // the 2009 and 2010 rows.
  QVERIFY(readFile(path).endsWith(" 97      5.291      0.000    0.000    0.000\n"));
  // The first two rows expect the same file, so one left behind would let the second row pass
  // without writing anything.
  QFile::remove(path);
}

void TestCorrectionFile::fileRotationAcrossPeriod() {
  setCorrectionSettings(dir.filePath(QStringLiteral("rot")), QStringLiteral("1 hour"));
  QDir(dir.path()).mkpath(QStringLiteral("rot"));
  Stream decoder(QStringLiteral("ROT1"));
  setClock(QStringLiteral("2009-01-23T10:59:59"));
  QCOMPARE(feed(decoder, frame(4056, 467995, {kExampleSat}) + frame(4056, 467996, {kExampleSat})), 0);
  setClock(QStringLiteral("2009-01-23T11:00:00"));
  // The clock chooses the file, not the epoch in the message. Second 467997 of the week is Friday
  // 09:59:57, in the same hour as the two epochs before it, yet its line belongs in the file for
  // 11 o'clock because the clock has moved on.
  QCOMPARE(feed(decoder, frame(4056, 467997, {kExampleSat})), 0);
  // Both files are read while the decoder still exists, so lines have to reach the disk without
  // waiting for it to be destroyed.
  const QByteArray before = readFile(dir.filePath(QStringLiteral("rot/ROT1023K.09C")));
  const QByteArray after = readFile(dir.filePath(QStringLiteral("rot/ROT1023L.09C")));
  QCOMPARE(before,
           QByteArray("1515 467995.0 G05    97      5.291      1.201   -1.964    0.821\n"
                      "1515 467996.0 G05    97      5.291      1.201   -1.964    0.821\n"));
  QCOMPARE(after, QByteArray("1515 467997.0 G05    97      5.291      1.201   -1.964    0.821\n"));
}

void TestCorrectionFile::fileStartsAnew() {
  setCorrectionSettings(dir.filePath(QStringLiteral("anew")));
  QDir(dir.path()).mkpath(QStringLiteral("anew"));
  setClock(QStringLiteral("2009-01-23T10:00:00"));
  const QString file = dir.filePath(QStringLiteral("anew/NEW10230.09C"));
  {
    Stream decoder(QStringLiteral("NEW1"));
    // Two satellites give two lines. The second run writes a single one, so anything kept from the
    // first run would show in the final comparison.
    QCOMPARE(feed(decoder, frame(4051, 468000, {kExampleSat, {6, 1, 1, 1, 1, 1}})), 0);
  }
  QCOMPARE(readFile(file).count('\n'), 2);
  Stream decoder(QStringLiteral("NEW1"));
  QCOMPARE(feed(decoder, frame(4051, 468001, {kExampleSat})), 0);
  QCOMPARE(readFile(file), QByteArray("1515 468001.0 G05    97      5.291      0.000    0.000    0.000\n"));
}

void TestCorrectionFile::noPathNoFile() {
  const QString previous = QDir::currentPath();
  QTemporaryDir cwd;
  // The new, empty working directory would reveal a file created under a bare name when the path
  // is empty.
  QDir::setCurrent(cwd.path());
  {
    Stream decoder(QStringLiteral("NONE"));
    QSignalSpy spy(&decoder, &RTCM3coDecoder::newCorrLine);
    QCOMPARE(feed(decoder, frame(4056, 115710, {kExampleSat})), 0);
    // Shows that a line was emitted, so the absence of a file is not just the absence of output.
    QCOMPARE(spy.count(), 1);
  }
  // cwd is deleted at the end of the test, so the process has to leave it first.
  QDir::setCurrent(previous);
  QCOMPARE(QDir(cwd.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

void TestCorrectionFile::unopenableFileLoggedOnce() {
  setCorrectionSettings(dir.filePath(QStringLiteral("no/such/folder")), QStringLiteral("1 hour"));
  setClock(QStringLiteral("2009-01-23T10:15:00"));
  Stream decoder(QStringLiteral("LOST"));
  QSignalSpy spy(&decoder, &RTCM3coDecoder::newCorrLine);
  // All four lines fall in one hour and fail on the same file, which must give one message and not
  // four.
  for (int i = 0; i < 4; ++i) QCOMPARE(feed(decoder, frame(4056, 115710 + i, {kExampleSat})), 0);
  QCOMPARE(spy.count(), 4);
  const QByteArrayList& log = decoder.log;
  QCOMPARE(log.count(), 1);
  const QByteArray msg = log.at(0);
  QVERIFY2(msg.startsWith("LOST: ") && msg.contains("LOST023K.09C"), msg.constData());
  // The next period's file fails on its own: said once more.
  setClock(QStringLiteral("2009-01-23T11:15:00"));
  // 119310 is 115710 + 3600, so the epochs move on by an hour together with the clock.
  for (int i = 0; i < 3; ++i) QCOMPARE(feed(decoder, frame(4056, 119310 + i, {kExampleSat})), 0);
  QCOMPARE(log.count(), 2);
}

void TestCorrectionFile::unsetVariableWritesNothing() {
  // The variable could be inherited from the environment of the test run.
  qunsetenv("ZEQ_TEST_UNSET_VARIABLE");
  setCorrectionSettings(QStringLiteral("${ZEQ_TEST_UNSET_VARIABLE}"));
  setClock(QStringLiteral("2009-01-23T10:15:00"));
  const QString previous = QDir::currentPath();
  QTemporaryDir cwd;
  QDir::setCurrent(cwd.path());
  QByteArrayList log;
  {
    Stream decoder(QStringLiteral("CWD1"));
    QSignalSpy spy(&decoder, &RTCM3coDecoder::newCorrLine);
    for (int i = 0; i < 3; ++i) QCOMPARE(feed(decoder, frame(4051, 115710 + i, {kExampleSat})), 0);
    QCOMPARE(spy.count(), 3);
    // The log is copied out because the decoder is gone after the block.
    log = decoder.log;
  }
  QDir::setCurrent(previous);
  QCOMPARE(QDir(cwd.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
  QCOMPARE(log, QByteArrayList{"CWD1: environment variable ZEQ_TEST_UNSET_VARIABLE is not set"});
}

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir settingsDir;
  // Format, path and names have to be set before the first QSettings object is created; they
  // decide which file it opens, and here that lies in a folder deleted at the end of the run.
  QSettings::setDefaultFormat(QSettings::IniFormat);
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
  QCoreApplication::setOrganizationName(QStringLiteral("zeqtest"));
  QCoreApplication::setApplicationName(QStringLiteral("test_correctionFile"));
  TestCorrectionFile test;
  return QTest::qExec(&test, argc, argv);
}

#include "test_correctionFile.moc"
