// More streams than the host's descriptor limit holds: the program starts
// those that fit, says how many it left out and why, and runs on.
#include <QRegularExpression>
#include <QtTest>

#include "support/LiveRtcm3.h"
#include "support/TestCaster.h"
#include "support/ZeqProcess.h"

namespace {
// A file that is missing or cannot be opened reads as empty, so the polling loops can start before
// the program has written anything.
QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// RINEX files holding at least two epochs.
int filesWithEpochs(const QString& dir) {
  int n = 0;
  for (const QString& name : QDir(dir).entryList({"LM*"}, QDir::Files)) {
    // An epoch line of RINEX 3 starts with "> " and the year. Two of them show that the stream
    // went on after its first epoch.
    if (readFile(QDir(dir).filePath(name)).count("\n> 20") >= 2) ++n;
  }
  return n;
}
}  // namespace

// Runs the real program under a low descriptor limit against a local caster, and takes the number
// of streams left out from its log. That number then fixes how many RINEX files must exist.
class TestDescriptorLimit : public QObject {
  Q_OBJECT
 private slots:
  void streamsBeyondTheLimitWait() {
    ::TestCaster caster;
    ::TestCaster::Script live;
    live.steps << ::TestCaster::Step{"ICY 200 OK\r\n", 0};
    for (const QByteArray& f : liveRtcm3Epochs(150)) live.steps << ::TestCaster::Step{f, 200};
    caster.setDefaultScript(live);
    caster.setScript("/", ::TestCaster::sourceTable("STR;LM00;LM00;RTCM 3;1004;2;GPS;ZEQNET;DEU;50;8;0;0;rx;none;B;N;0;"));

    const int streams = 60;
    const int limit = 128;
    ZeqProcess zeq;
    QDir().mkpath(zeq.homeFile("rinex"));
    {
      auto s = zeq.settings();
      QStringList entries;
      for (int i = 0; i < streams; ++i) {
        // Names run from LM00 to LM59, which lets the LM* filter find the files of these streams.
        entries << caster.streamUrl(QStringLiteral("LM%1").arg(i, 2, 10, QLatin1Char('0')), "user", "secret")
                           .toString() +
                       " RTCM_3 50.0 8.0 no";
      }
      s->setValue("mountPoints", entries);
      s->setValue("rnxPath", zeq.homeFile("rinex"));
      s->setValue("rnxIntr", "1 day");
      s->setValue("rnxV3", 2);
      s->setValue("logFile", zeq.homeFile("zeq.log"));
    }
    zeq.setDescriptorLimit(limit);
    zeq.start({"-nw"});

    // The line feed in the pattern keeps a half-written log line from matching.
    static const QRegularExpression notStarted(
        QStringLiteral("(\\d+) streams not started: descriptor limit %1\n").arg(limit));
    QRegularExpressionMatch match;
    QElapsedTimer timer;
    timer.start();
    // Ends early when the program dies, so that the check below fails at once and shows the log
    // and the error output.
    while (timer.elapsed() < 20000 && zeq.process().state() == QProcess::Running) {
      match = notStarted.match(QString::fromLatin1(readFile(zeq.homeFile("zeq.log"))));
      if (match.hasMatch()) break;
      QTest::qWait(50);
    }
    QVERIFY2(match.hasMatch(), readFile(zeq.homeFile("zeq.log")).right(2000) + zeq.standardError());
    const int left = match.captured(1).toInt();
    QVERIFY(left > 0 && left < streams);
    const int running = streams - left;
    qInfo("%d of %d streams started", running, streams);
    // Every stream that started writes its file.
    while (timer.elapsed() < 40000 && filesWithEpochs(zeq.homeFile("rinex")) < running) {
      // The timer still runs from the start of the program, so the 40 seconds include the wait for
      // the log message.
      QVERIFY2(zeq.process().state() == QProcess::Running, zeq.standardError().right(2000));
      QTest::qWait(100);
    }
    // Equality also catches a file from a stream that was reported as not started.
    QCOMPARE(filesWithEpochs(zeq.homeFile("rinex")), running);
    zeq.interrupt();
    QVERIFY(zeq.waitForFinished(20000));
    QVERIFY(zeq.exitedNormally());
    QCOMPARE(zeq.exitCode(), 0);
    const QByteArray log = readFile(zeq.homeFile("zeq.log"));
    // One message sums up all streams left out; there is none for each stream.
    QCOMPARE(log.count("streams not started"), 1);
    // The password is part of every stream's URL and must not reach the log.
    QVERIFY(!log.contains("secret"));
    const QStringList files = QDir(zeq.homeFile("rinex")).entryList({"LM*"}, QDir::Files);
    QCOMPARE(files.size(), running);
    for (const QString& name : files) {
      // The closing line is there only if the interrupt let each stream finish its file.
      QVERIFY2(readFile(QDir(zeq.homeFile("rinex")).filePath(name)).endsWith("END OF FILE\n"),
               qPrintable(name));
    }
  }
};

QTEST_GUILESS_MAIN(TestDescriptorLimit)
#include "test_descriptorLimit.moc"
