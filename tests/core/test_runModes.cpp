/*
 * Runs the built program as a child process and judges it from outside, by its exit, its output
 * and its log. Each run gets a temporary home directory, so the settings it finds are those the
 * test wrote there, or none. The offline tests expect a refusal; the last test lets the program
 * connect to a local caster and then interrupts it.
 */
#include <QtTest>
#include <csignal>

#include "support/TestCaster.h"

namespace {
QString settingsFile(const QString& home) {
  return home + QStringLiteral("/.config/OKV/OKV_NTRIP_Client.conf");
}

// XDG_CONFIG_HOME would take precedence over HOME/.config, so it has to go for settingsFile() to
// name the file the program reads. Without DISPLAY and QT_QPA_PLATFORM a run cannot lean on the
// desktop of whoever starts the test.
QProcessEnvironment environmentFor(const QString& home) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("HOME"), home);
  env.remove(QStringLiteral("XDG_CONFIG_HOME"));
  env.remove(QStringLiteral("DISPLAY"));
  env.remove(QStringLiteral("QT_QPA_PLATFORM"));
  return env;
}
}  // namespace

class TestRunModes : public QObject {
  Q_OBJECT
 private slots:
  void incompleteOfflineOptionsPrintTheUsage_data() {
    QTest::addColumn<QStringList>("args");
    QTest::newRow("time missing") << QStringList{"--file", "x.rtcm", "--format", "RTCM_3", "--date", "2008-12-01"};
    QTest::newRow("format missing") << QStringList{"--file", "x.rtcm", "--date", "2008-12-01", "--time", "10:00:00"};
    // --file stands last, so no value follows it.
    QTest::newRow("file value missing") << QStringList{"--format", "RTCM_3", "--date", "2008-12-01", "--time", "10:00:00", "--file"};
    QTest::newRow("invalid date") << QStringList{"--file", "x", "--format", "RTCM_3", "--date", "2008-13-01", "--time", "10:00:00"};
    QTest::newRow("invalid time") << QStringList{"--file", "x", "--format", "RTCM_3", "--date", "2008-12-01", "--time", "25:00:00"};
  }
  void incompleteOfflineOptionsPrintTheUsage() {
    QFETCH(QStringList, args);
    QTemporaryDir home;
    QProcess p;
    p.setProcessEnvironment(environmentFor(home.path()));
    p.start(QStringLiteral(ZEQ_BINARY), args);
    QVERIFY(p.waitForFinished(20000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QVERIFY(p.exitCode() != 0);
    const QByteArray out = p.readAllStandardOutput();
    QVERIFY2(out.contains("Usage: zeq --file <fileName>\n"
                          "           --format <RTIGS | RTCM_2 | RTCM_3>\n"
                          "           --date YYYY-MM-DD  --time HH:MM:SS\n"),
             out.constData());
  }

  void offlineWithoutRinexPathFails() {
    QTemporaryDir home;
    // The input exists, though empty, and no settings are written, which leaves the RINEX path as
    // the missing piece.
    QFile input(home.filePath("ABCD0010.rtcm"));
    QVERIFY(input.open(QIODevice::WriteOnly));
    input.close();
    QProcess p;
    p.setProcessEnvironment(environmentFor(home.path()));
    p.start(QStringLiteral(ZEQ_BINARY), {"--file", input.fileName(), "--format", "RTCM_3", "--date",
                                         "2008-12-01", "--time", "10:00:00"});
    QVERIFY(p.waitForFinished(20000));
    QVERIFY(p.exitCode() != 0);
    QVERIFY(p.readAllStandardError().contains("no RINEX path specified"));
  }

  void noWindowRunsUntilCtrlC() {
    ::TestCaster caster;
    caster.setDefaultScript(::TestCaster::icy("data"));
    QTemporaryDir home;
    {
      // The inner block matters: the QSettings destructor writes the file, and that must happen
      // before the program starts.
      QSettings s(settingsFile(home.path()), QSettings::IniFormat);
      s.setValue("mountPoints",
                 QStringList{caster.streamUrl("ABCD0", "user", "pass").toString() + " ZERO 50.0 8.0 no"});
      s.setValue("logFile", home.filePath("zeq.log"));
    }
    // Declared after the temporary directory, so the process object is destroyed before its home
    // is removed.
    QProcess p;
    p.setProcessEnvironment(environmentFor(home.path()));
    p.start(QStringLiteral(ZEQ_BINARY), {"-nw"});
    QVERIFY(p.waitForStarted(5000));
    // The connection proves that the settings were read and the stream started; an earlier signal
    // could hit the program during start-up.
    QVERIFY(caster.waitForConnections(1, 10000));
    QTest::qWait(200);
    QCOMPARE(p.state(), QProcess::Running);
    ::kill(pid_t(p.processId()), SIGINT);
    QVERIFY(p.waitForFinished(10000));
    // Death by an unhandled SIGINT would be reported as CrashExit, so NormalExit with code 0 shows
    // that the program caught the signal and quit by itself.
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
    const QByteArray out = p.readAllStandardOutput();
    QVERIFY2(out.contains("Program Interrupted by Ctrl-C\nzeqApp::slotQuit\n"), out.constData());
    QFile log(home.filePath("zeq.log"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    QVERIFY(text.contains("Configuration read: 1 stream(s)"));
    // The stream URL in the settings carries this password, which must not reach the log.
    QVERIFY(!text.contains("pass"));
  }
};

QTEST_GUILESS_MAIN(TestRunModes)
#include "test_runModes.moc"
