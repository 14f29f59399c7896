/*
 * Runs the zeq program as a child process and judges it from outside, by its exit code, its
 * console output and the files it leaves. The offline tests pass incomplete options or leave out
 * the RINEX path and expect a nonzero exit. The live tests store settings, start zeq with -nw
 * against a caster, wait for a sign that it is working, and then interrupt it. Settings must be in
 * place before the start, and the final checks on output files come after the process has ended,
 * when nothing is being written any more.
 */
#include <QtTest>

#include "support/LiveRtcm3.h"
#include "support/Str2strCaster.h"
#include "support/TestCaster.h"
#include "support/ZeqProcess.h"
#include "support/Peers.h"

class TestRunModes : public QObject {
  Q_OBJECT
 private slots:
  void incompleteOfflineOptionsPrintTheUsage_data() {
    QTest::addColumn<QStringList>("args");
    QTest::newRow("time missing") << QStringList{"--file", "x.rtcm", "--format", "RTCM_3", "--date", "2008-12-01"};
    QTest::newRow("format missing") << QStringList{"--file", "x.rtcm", "--date", "2008-12-01", "--time", "10:00:00"};
    // All four options are present here, but --file comes last, so no argument is left to serve as
    // its value.
    QTest::newRow("file value missing") << QStringList{"--format", "RTCM_3", "--date", "2008-12-01", "--time", "10:00:00", "--file"};
    QTest::newRow("invalid date") << QStringList{"--file", "x", "--format", "RTCM_3", "--date", "2008-13-01", "--time", "10:00:00"};
    QTest::newRow("invalid time") << QStringList{"--file", "x", "--format", "RTCM_3", "--date", "2008-12-01", "--time", "25:00:00"};
  }
  void incompleteOfflineOptionsPrintTheUsage() {
    QFETCH(QStringList, args);
    ZeqProcess zeq;
    zeq.start(args);
    QVERIFY(zeq.waitForFinished(20000));
    // A crash can leave a nonzero code too, so the normal exit is checked separately to show that
    // zeq refused the options by itself.
    QVERIFY(zeq.exitedNormally());
    QVERIFY(zeq.exitCode() != 0);
    const QByteArray out = zeq.standardOutput();
    QVERIFY2(out.contains("Usage: zeq --file <fileName>\n"
                          "           --format <RTIGS | RTCM_2 | RTCM_3>\n"
                          "           --date YYYY-MM-DD  --time HH:MM:SS\n"),
             out.constData());
  }

  void offlineWithoutRinexPathFails() {
    ZeqProcess zeq;
    // The input file exists, though empty, and the other options are valid, so the missing RINEX
    // path is the one thing to complain about.
    QFile input(zeq.homeFile("ABCD0010.rtcm"));
    QVERIFY(input.open(QIODevice::WriteOnly));
    input.close();
    zeq.start({"--file", input.fileName(), "--format", "RTCM_3", "--date", "2008-12-01", "--time",
               "10:00:00"});
    QVERIFY(zeq.waitForFinished(20000));
    QVERIFY(zeq.exitCode() != 0);
    QVERIFY(zeq.standardError().contains("no RINEX path specified"));
  }

  void noWindowRunsUntilCtrlC() {
    ::TestCaster caster;
    caster.setDefaultScript(::TestCaster::icy("data"));
    ZeqProcess zeq;
    {
      auto s = zeq.settings();
      s->setValue("mountPoints",
                  QStringList{caster.streamUrl("ABCD0", "user", "pass").toString() + " ZERO 50.0 8.0 no"});
      s->setValue("logFile", zeq.homeFile("zeq.log"));
    }
    zeq.start({"-nw"});
    QVERIFY(caster.waitForConnections(1, 10000));
    // The connection alone does not show that zeq stays up. After another 200 ms it must still be
    // running, so that the exit checked below is the result of the interrupt.
    QTest::qWait(200);
    QCOMPARE(zeq.process().state(), QProcess::Running);
    zeq.interrupt();
    QVERIFY(zeq.waitForFinished(10000));
    QVERIFY(zeq.exitedNormally());
    QCOMPARE(zeq.exitCode(), 0);
    const QByteArray out = zeq.standardOutput();
    QVERIFY2(out.contains("Program Interrupted by Ctrl-C\nzeqApp::slotQuit\n"), out.constData());
    QFile log(zeq.homeFile("zeq.log"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    QVERIFY(text.contains("Configuration read: 1 stream(s)"));
    // The password is part of the stream URL, so this fails if the URL is logged in full. It is a
    // plain substring search: any other word containing "pass" in the log would fail it too.
    QVERIFY(!text.contains("pass"));
    // Without a RINEX directory the raw file lands in the working directory.
    QCOMPARE(QDir(zeq.workDir()).entryList({"ABCD0_*"}, QDir::Files).size(), 1);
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
    if (throughStr2str) ZEQ_NEED(!Str2strCaster::program().isEmpty(), "str2str (Debian package rtklib)");
    const QList<QByteArray> frames = liveRtcm3Epochs(100);
    ::TestCaster::Script live;
    ::TestCaster::Script feed;
    // Only the direct script carries the ICY reply, because there the test caster answers zeq
    // itself. The feed holds bare frames, since str2str gives its own reply to the client.
    live.steps << ::TestCaster::Step{"ICY 200 OK\r\n", 0};
    for (const QByteArray& f : frames) {
      live.steps << ::TestCaster::Step{f, 200};
      feed.steps << ::TestCaster::Step{f, 200};
    }
    ::TestCaster caster;
    // Constructed for both rows but started only for the str2str row; the source table entry
    // matches the one the test caster serves in the other row.
    Str2strCaster relay(QStringLiteral("LIVE0"),
                        QStringLiteral("RTCM 3;1004;2;GPS;ZEQNET;DEU;50;8;0;0;rx;none;B;N;0;"),
                        QStringLiteral("user"), QStringLiteral("secret"));
    QUrl url;
    if (throughStr2str) {
      Str2strCaster::Feed input;
      input.script = feed;
      // str2str answers once its input carries data: ready when it listens.
      QString why;
      QVERIFY2(relay.start(input, &why), qPrintable(why));
      url = relay.streamUrl();
    } else {
      caster.setScript("/LIVE0", live);
      // The RINEX writer looks up the stream's network for a header skeleton.
      caster.setScript("/", ::TestCaster::sourceTable("STR;LIVE0;LIVE0;RTCM 3;1004;2;GPS;ZEQNET;DEU;50;8;0;0;rx;none;B;N;0;"));
      url = caster.streamUrl("LIVE0", "user", "secret");
    }
    ZeqProcess zeq;
    {
      auto s = zeq.settings();
      s->setValue("mountPoints", QStringList{url.toString() + " RTCM_3 50.0 8.0 no"});
      s->setValue("rnxPath", zeq.home());
      s->setValue("rnxIntr", "1 day");
      s->setValue("rnxV3", 2);
      s->setValue("outFile", zeq.homeFile("obs.txt"));
      s->setValue("waitTime", 1);
      s->setValue("logFile", zeq.homeFile("zeq.log"));
    }
    zeq.start({"-nw"});
    QString rinex;
    QElapsedTimer timer;
    timer.start();
    // Polls until the RINEX file holds five epochs, which start with "> 20" on a new line. When
    // the 20 seconds run out the loop just ends: a missing file fails right below, and a file with
    // too few epochs fails at the later count, which prints the log.
    while (timer.elapsed() < 20000) {
      const QStringList files = QDir(zeq.home()).entryList({"LIVE*"}, QDir::Files);
      if (!files.isEmpty()) {
        rinex = zeq.homeFile(files[0]);
        QFile f(rinex);
        if (f.open(QIODevice::ReadOnly) && f.readAll().count("\n> 20") >= 5) break;
      }
      QTest::qWait(100);
    }
    QVERIFY2(!rinex.isEmpty(), "no RINEX file written");
    // The relay is stopped only after zeq has exited, so in the str2str row the files are
    // completed because of the interrupt and not because the stream broke off.
    zeq.interrupt();
    QVERIFY(zeq.waitForFinished(10000));
    relay.stop();
    QCOMPARE(zeq.exitCode(), 0);
    QVERIFY(zeq.standardOutput().contains("Program Interrupted by Ctrl-C\nzeqApp::slotQuit\n"));
    QFile f(rinex);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    QVERIFY(text.contains("END OF HEADER"));
    QVERIFY(text.endsWith("END OF FILE\n"));
    const int epochs = int(text.count("\n> 20"));
    QFile log(zeq.homeFile("zeq.log"));
    log.open(QIODevice::ReadOnly);
    QVERIFY2(epochs >= 5, log.readAll().constData());
    // The caster's epochs are whole GPS seconds (five RINEX epochs each);
    // every one received reached the ASCII file before it closed.
    QFile ascii(zeq.homeFile("obs.txt"));
    QVERIFY(ascii.open(QIODevice::ReadOnly));
    const QByteArray asciiText = ascii.readAll();
    const int seconds = int(asciiText.count("BEGEPOCH\n"));
    // The integer division leaves room for a last second that was only partly received: 13 RINEX
    // epochs need at least 2 ASCII blocks, not 3.
    QVERIFY2(seconds >= epochs / 5, asciiText.right(500).constData());
    // Equal counts of begin and end marks show that the last block was not cut off at the exit.
    QCOMPARE(int(asciiText.count("ENDEPOCH\n")), seconds);
    // G03 stands in the ASCII file once for each RINEX epoch, so an epoch missing from just one of
    // the two outputs makes the counts differ.
    QCOMPARE(int(asciiText.count(" G03 ")), epochs);
  }
};

QTEST_GUILESS_MAIN(TestRunModes)
#include "test_runModes.moc"
