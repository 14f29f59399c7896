// Outputs that cannot be written, as a user meets them in an offline run: a
// full device, a host limit of the file size, a path that names an unset
// variable and a link planted at an output name. Each is said in the log (or
// on standard error for the log itself), the rest goes on, no file is left
// with a torn record and the run ends with exit status 2.
#include <QDir>
#include <QFile>
#include <QtTest>

#include "support/DemoRecording.h"
#include "support/Peers.h"
#include "support/RinexChecker.h"
#include "support/ZeqProcess.h"

namespace {
QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  if (f.open(QIODevice::WriteOnly)) f.write(bytes);
}

// Converts the demo recording (station DEMO) offline; false when the run
// did not end in time.
bool convert(ZeqProcess& zeq, const QString& format = QStringLiteral("RTCM_3")) {
  const QString input = zeq.homeFile(QStringLiteral("DEMO0010.rtcm3"));
  writeFile(input, demoRecording(120));
  zeq.start({"--file", input, "--format", format, "--date", "2008-12-01", "--time", "10:00:00"});
  return zeq.waitForFinished(30000);
}

QStringList rinexFiles(const QString& dir) {
  QStringList out;
  for (const QString& name : QDir(dir).entryList({QStringLiteral("*.08O")}, QDir::Files))
    out << QDir(dir).filePath(name);
  return out;
}
}  // namespace

class TestOutputFailures : public QObject {
  Q_OBJECT
 private slots:
  void fullDeviceAsAsciiFileAndLog() {
    ZEQ_NEED(QFile::exists(QStringLiteral("/dev/full")), "/dev/full");
    ZeqProcess zeq;
    {
      auto s = zeq.settings();
      s->setValue("rnxPath", zeq.home());
      s->setValue("outFile", "/dev/full");
      s->setValue("logFile", "/dev/full");
    }
    QVERIFY(convert(zeq));
    QVERIFY(zeq.exitedNormally());
    QCOMPARE(zeq.exitCode(), 2);
    const QByteArray err = zeq.standardError();
    QCOMPARE(int(err.count("zeq: cannot write /dev/full: No space left on device\n")), 1);
    // What could be written was.
    const QStringList rinex = rinexFiles(zeq.home());
    QCOMPARE(rinex.size(), 1);
    QCOMPARE(RinexChecker::check(rinex.first()), QStringList());
    QVERIFY(RinexChecker::read(rinex.first()).epochs.size() > 100);
  }

  void fileSizeLimitOfTheHost() {
    ZeqProcess zeq;
    const QString rinexDir = zeq.homeFile(QStringLiteral("rinex"));
    QVERIFY(QDir().mkpath(rinexDir));
    const QString ascii = zeq.homeFile(QStringLiteral("obs.txt"));
    {
      auto s = zeq.settings();
      s->setValue("rnxPath", rinexDir);
      s->setValue("outFile", ascii);
      s->setValue("logFile", zeq.homeFile(QStringLiteral("zeq.log")));
    }
    zeq.limitFileSize(8192);
    QVERIFY(convert(zeq));
    QVERIFY2(zeq.exitedNormally(), "killed by the limit");
    QCOMPARE(zeq.exitCode(), 2);
    const QStringList rinex = rinexFiles(rinexDir);
    QCOMPARE(rinex.size(), 1);
    const QByteArray log = readFile(zeq.homeFile(QStringLiteral("zeq.log")));
    QCOMPARE(int(log.count("DEMO: cannot write " + rinex.first().toLocal8Bit() + ": File too large\n")), 1);
    QCOMPARE(int(log.count("zeqCaster: cannot write " + ascii.toLocal8Bit() + ": File too large\n")), 1);
    // Both files end with a whole epoch.
    QCOMPARE(RinexChecker::check(rinex.first()), QStringList());
    QVERIFY(RinexChecker::read(rinex.first()).epochs.size() > 0);
    const QByteArray text = readFile(ascii);
    QVERIFY(text.endsWith("ENDEPOCH\n"));
    QCOMPARE(text.count("BEGEPOCH\n"), text.count("ENDEPOCH\n"));
  }

  void unsetVariableInThePath_data() {
    QTest::addColumn<QString>("format");
    QTest::newRow("RINEX files") << "RTCM_3";
    QTest::newRow("raw files") << "ZERO";
  }
  void unsetVariableInThePath() {
    QFETCH(QString, format);
    qunsetenv("ZEQ_TEST_UNSET_VAR");
    ZeqProcess zeq;
    {
      auto s = zeq.settings();
      s->setValue("rnxPath", "${ZEQ_TEST_UNSET_VAR}");
      s->setValue("logFile", zeq.homeFile(QStringLiteral("zeq.log")));
    }
    QVERIFY(convert(zeq, format));
    QCOMPARE(zeq.exitCode(), 2);
    const QByteArray log = readFile(zeq.homeFile(QStringLiteral("zeq.log")));
    QCOMPARE(int(log.count("DEMO: environment variable ZEQ_TEST_UNSET_VAR is not set\n")), 1);
    QCOMPARE(QDir(zeq.workDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
  }

  void linkAtTheAsciiFileName() {
    ZeqProcess zeq;
    QTemporaryDir outside;
    const QString target = outside.filePath(QStringLiteral("precious"));
    writeFile(target, "precious\n");
    const QString link = zeq.homeFile(QStringLiteral("obs.txt"));
    QVERIFY(QFile::link(target, link));
    {
      auto s = zeq.settings();
      s->setValue("rnxPath", zeq.home());
      s->setValue("outFile", link);
      s->setValue("logFile", zeq.homeFile(QStringLiteral("zeq.log")));
    }
    QVERIFY(convert(zeq));
    QCOMPARE(zeq.exitCode(), 2);
    QCOMPARE(readFile(target), QByteArray("precious\n"));
    QVERIFY(QFileInfo(link).isSymLink());
    const QByteArray log = readFile(zeq.homeFile(QStringLiteral("zeq.log")));
    QCOMPARE(int(log.count("zeqCaster: cannot open " + link.toLocal8Bit() + ": it is a symbolic link\n")), 1);
  }
};

QTEST_GUILESS_MAIN(TestOutputFailures)
#include "test_outputFailures.moc"
