#include <QtTest>
#include <csignal>

#include "support/LiveRtcm3.h"
#include "support/TestCaster.h"

namespace {
QString settingsFile(const QString& home) {
  return home + QStringLiteral("/.config/OKV/OKV_NTRIP_Client.conf");
}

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
      QSettings s(settingsFile(home.path()), QSettings::IniFormat);
      s.setValue("mountPoints",
                 QStringList{caster.streamUrl("ABCD0", "user", "pass").toString() + " ZERO 50.0 8.0 no"});
      s.setValue("logFile", home.filePath("zeq.log"));
    }
    QProcess p;
    p.setProcessEnvironment(environmentFor(home.path()));
    p.start(QStringLiteral(ZEQ_BINARY), {"-nw"});
    QVERIFY(p.waitForStarted(5000));
    QVERIFY(caster.waitForConnections(1, 10000));
    QTest::qWait(200);
    QCOMPARE(p.state(), QProcess::Running);
    ::kill(pid_t(p.processId()), SIGINT);
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
    const QByteArray out = p.readAllStandardOutput();
    QVERIFY2(out.contains("Program Interrupted by Ctrl-C\nzeqApp::slotQuit\n"), out.constData());
    QFile log(home.filePath("zeq.log"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    QVERIFY(text.contains("Configuration read: 1 stream(s)"));
    QVERIFY(!text.contains("pass"));
  }

  // Live streams into RINEX and the ASCII file until Ctrl-C: directly from
  // the test caster, and through Debian's str2str as a real caster.
  void liveStreamEndsCompleteOnCtrlC_data() {
    QTest::addColumn<bool>("throughStr2str");
    QTest::newRow("test caster") << false;
    QTest::newRow("str2str") << true;
  }
  void liveStreamEndsCompleteOnCtrlC() {
    QFETCH(bool, throughStr2str);
    const QString str2str = QStandardPaths::findExecutable("str2str");
    if (throughStr2str && str2str.isEmpty()) QSKIP("str2str (rtklib) not installed");
    const QList<QByteArray> frames = liveRtcm3Epochs(100);
    ::TestCaster::Script live;
    ::TestCaster::Script feed;
    live.steps << ::TestCaster::Step{"ICY 200 OK\r\n", 0};
    for (const QByteArray& f : frames) {
      live.steps << ::TestCaster::Step{f, 200};
      feed.steps << ::TestCaster::Step{f, 200};
    }
    ::TestCaster caster;
    QProcess relay;
    QUrl url;
    if (throughStr2str) {
      caster.setConnectScript(feed);
      const quint16 port = ::TestCaster::refusedPort();
      relay.start(str2str, {"-in", QStringLiteral("tcpcli://127.0.0.1:%1").arg(caster.port()), "-out",
                            QStringLiteral("ntripc://user:secret@:%1/LIVE0:LIVE0;RTCM 3;1004;2;GPS;ZEQNET;DEU;50;8;0;0;rx;none;B;N;0;").arg(port)});
      QVERIFY(relay.waitForStarted(5000));
      url = QUrl(QStringLiteral("//user:secret@127.0.0.1:%1/LIVE0").arg(port));
    } else {
      caster.setScript("/LIVE0", live);
      // The RINEX writer looks up the stream's network for a header skeleton.
      caster.setScript("/", ::TestCaster::sourceTable("STR;LIVE0;LIVE0;RTCM 3;1004;2;GPS;ZEQNET;DEU;50;8;0;0;rx;none;B;N;0;"));
      url = caster.streamUrl("LIVE0", "user", "secret");
    }
    QTemporaryDir home;
    {
      QSettings s(settingsFile(home.path()), QSettings::IniFormat);
      s.setValue("mountPoints", QStringList{url.toString() + " RTCM_3 50.0 8.0 no"});
      s.setValue("rnxPath", home.path());
      s.setValue("rnxIntr", "1 day");
      s.setValue("rnxV3", 2);
      s.setValue("outFile", home.filePath("obs.txt"));
      s.setValue("waitTime", 1);
      s.setValue("logFile", home.filePath("zeq.log"));
    }
    QProcess p;
    p.setProcessEnvironment(environmentFor(home.path()));
    p.start(QStringLiteral(ZEQ_BINARY), {"-nw"});
    QVERIFY(p.waitForStarted(5000));
    QString rinex;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 20000) {
      const QStringList files = QDir(home.path()).entryList({"LIVE*"}, QDir::Files);
      if (!files.isEmpty()) {
        rinex = home.filePath(files[0]);
        QFile f(rinex);
        if (f.open(QIODevice::ReadOnly) && f.readAll().count("\n> 20") >= 5) break;
      }
      QTest::qWait(100);
    }
    QVERIFY2(!rinex.isEmpty(), "no RINEX file written");
    ::kill(pid_t(p.processId()), SIGINT);
    QVERIFY(p.waitForFinished(10000));
    relay.kill();
    relay.waitForFinished(3000);
    QCOMPARE(p.exitCode(), 0);
    QVERIFY(p.readAllStandardOutput().contains("Program Interrupted by Ctrl-C\nzeqApp::slotQuit\n"));
    QFile f(rinex);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    QVERIFY(text.contains("END OF HEADER"));
    QVERIFY(text.endsWith("END OF FILE\n"));
    const int epochs = int(text.count("\n> 20"));
    QFile log(home.filePath("zeq.log"));
    log.open(QIODevice::ReadOnly);
    QVERIFY2(epochs >= 5, log.readAll().constData());
    // The caster's epochs are whole GPS seconds (five RINEX epochs each);
    // every one received reached the ASCII file before it closed.
    QFile ascii(home.filePath("obs.txt"));
    QVERIFY(ascii.open(QIODevice::ReadOnly));
    const QByteArray asciiText = ascii.readAll();
    const int seconds = int(asciiText.count("BEGEPOCH\n"));
    QVERIFY2(seconds >= epochs / 5, asciiText.right(500).constData());
    QCOMPARE(int(asciiText.count("ENDEPOCH\n")), seconds);
    QCOMPARE(int(asciiText.count(" G03 ")), epochs);
  }
};

QTEST_GUILESS_MAIN(TestRunModes)
#include "test_runModes.moc"
