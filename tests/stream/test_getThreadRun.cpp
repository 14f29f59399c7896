// The read loop of a stream thread against the scripted test caster: lost
// connections and silence lead to reconnections with growing waits, a stop
// request ends even the longest wait at once, the corruption and outage
// watch announce with their texts and hand them to the advisory script as
// two arguments, and a decoder that gives up on its pass costs only that
// pass.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <vector>

#include "core/gpsTime.h"
#include "app/zeqApp.h"
#include "core/zeqWait.h"
#include "decoders/rtcm2/RTCM2Decoder.h"
#include "decoders/rtcm3/RTCM3Decoder.h"
#include "decoders/rtigs/RTIGSDecoder.h"
#include "support/GetThreadProbe.h"
#include "support/ScriptedDecoder.h"
#include "support/StreamEvents.h"
#include "support/TestCaster.h"
#include "support/ZeqTestMain.h"
#include "support/StopTiming.h"

namespace {
const QDateTime kWallStart(QDate(2026, 12, 31), QTime(23, 50, 0), Qt::UTC);

// Event descriptors the process holds.
int eventDescriptors() {
  int n = 0;
  const QDir fds(QStringLiteral("/proc/self/fd"));
  for (const QString& name : fds.entryList(QDir::Files | QDir::System)) {
    if (QFile::symLinkTarget(fds.filePath(name)).contains(QLatin1String("eventfd"))) ++n;
  }
  return n;
}

TestCaster::Script linesEvery(const QByteArray& line, int count, int intervalMs) {
  TestCaster::Script script;
  for (int i = 0; i < count; ++i) script.steps << TestCaster::Step{line, intervalMs};
  return script;
}

TestCaster::Script icyThen(TestCaster::Script script) {
  script.steps.prepend(TestCaster::Step{"ICY 200 OK\r\n", 0});
  return script;
}

// Waits of the stream recorded (in seconds) instead of slept; a stop request
// still ends them.
struct WaitRecorder {
  QMutex mutex;
  QList<int> waits;
  std::function<void(int)> onWait;
  std::function<bool(int)> wait() {
    return [this](int seconds) {
      {
        QMutexLocker locker(&mutex);
        waits << seconds;
      }
      if (onWait) onWait(seconds);
      return zeqWait::sleep(5);
    };
  }
  QList<int> list() {
    QMutexLocker locker(&mutex);
    return waits;
  }
};

// A shell script that appends its arguments, each in <>, as one line.
QString argumentRecorder(const QTemporaryDir& dir, const QString& out) {
  const QString path = dir.filePath(QStringLiteral("advise.sh"));
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write("#!/bin/sh\nline=''\nfor a in \"$@\"; do line=\"$line<$a>\"; done\necho \"$line\" >> '" +
          out.toLocal8Bit() + "'\n");
  f.close();
  f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  return path;
}

QStringList waitForLines(const QString& path, int n, int timeoutMs = 10000) {
  QDeadlineTimer deadline(timeoutMs);
  QStringList lines;
  do {
    QFile f(path);
    if (f.open(QIODevice::ReadOnly)) {
      lines = QString::fromLocal8Bit(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
      if (lines.size() >= n) return lines;
    }
    QThread::msleep(50);
  } while (!deadline.hasExpired());
  return lines;
}

QDateTime momentIn(const QString& text) {
  static const QRegularExpression re(QStringLiteral("(\\d\\d-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d)"));
  const QRegularExpressionMatch m = re.match(text);
  if (!m.hasMatch()) return QDateTime();
  QDateTime t = QDateTime::fromString(QStringLiteral("20") + m.captured(1), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
  t.setTimeSpec(Qt::UTC);
  return t;
}
}  // namespace

Q_DECLARE_METATYPE(TestCaster::Script)

class TestGetThreadRun : public QObject {
  Q_OBJECT
  QTemporaryDir dir;

 private slots:
  void init() {
    QSettings settings;
    settings.clear();
  }

  void decoderChoice_data() {
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("kind");
    QTest::newRow("RTCM 2") << QByteArray("RTCM_2") << QByteArray("Get Data: ABCD0 in RTCM 2.x format")
                            << QByteArray("RTCM2");
    QTest::newRow("RTCM 2 before RTCM 3") << QByteArray("RTCM_2 RTCM_3")
                                          << QByteArray("Get Data: ABCD0 in RTCM 2.x format")
                                          << QByteArray("RTCM2");
    QTest::newRow("RTIGS") << QByteArray("RTIGS") << QByteArray("Get Data: ABCD0 in RTIGS format")
                           << QByteArray("RTIGS");
    QTest::newRow("RTCM 3") << QByteArray("RTCM_3.0") << QByteArray("Get Data: ABCD0 in RTCM 3.x format")
                            << QByteArray("RTCM3");
  }

  void decoderChoice() {
    QFETCH(QByteArray, format);
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, kind);
    TestCaster caster;
    caster.setScript("/ABCD0", TestCaster::icy());
    GetThreadProbe thread(caster.streamUrl(QStringLiteral("ABCD0")), format, "", "", "no", 0);
    StreamEvents events(thread);
    QCOMPARE(thread.initRun(), zeqGetThread::Ready);
    QCOMPARE(events.messages(), QList<QByteArray>{line});
    if (kind == "RTCM2") QVERIFY(dynamic_cast<RTCM2Decoder*>(thread.streamDecoder()));
    if (kind == "RTIGS") QVERIFY(dynamic_cast<RTIGSDecoder*>(thread.streamDecoder()));
    if (kind == "RTCM3") QVERIFY(dynamic_cast<RTCM3Decoder*>(thread.streamDecoder()));
  }

  // The application's GPS ephemerides reach the store of an RTCM 2 decoder
  // and no other.
  void ephemerisHandOver() {
    TestCaster caster;
    caster.setScript("/ABCD0", TestCaster::icy());
    caster.setScript("/EFGH0", TestCaster::icy());
    GetThreadProbe rtcm2(caster.streamUrl(QStringLiteral("ABCD0")), "RTCM_2", "", "", "no", 0);
    GetThreadProbe rtigs(caster.streamUrl(QStringLiteral("EFGH0")), "RTIGS", "", "", "no", 0);
    zeqApp::instance()->connectStream(&rtcm2);
    zeqApp::instance()->connectStream(&rtigs);
    QCOMPARE(rtcm2.initRun(), zeqGetThread::Ready);
    QCOMPARE(rtigs.initRun(), zeqGetThread::Ready);
    gpsephemeris eph;
    eph.prn = 7;
    eph.IODE = eph.IODC = 33;
    eph.gpsWeek = 2090;
    eph.TOE = eph.TOC = 302400;
    eph.sqrtA = 5153.6;
    emit zeqApp::instance()->newEphGPS(eph);
    auto* decoder = dynamic_cast<RTCM2Decoder*>(rtcm2.streamDecoder());
    QVERIFY(decoder);
    QCOMPARE(decoder->ephemerides.size(), 1);
    QCOMPARE(decoder->ephemerides.value(decoder->ephemerides.firstKey()).size(), 1);
  }

  // A connection the caster closes: the stream reconnects and goes on with
  // the decoder it had (announced once).
  void droppedConnection() {
    TestCaster caster;
    caster.setScript("/ABCD0", TestCaster::icy("garbage bytes\n", true));
    GetThreadProbe thread(caster.streamUrl(QStringLiteral("ABCD0")), "RTCM_2", "", "", "no", 0);
    WaitRecorder recorder;
    thread.setBackoffWait(recorder.wait());
    StreamEvents events(thread);
    thread.start();
    QVERIFY(events.waitFor(": Socket not connected, reconnecting", 2));
    QVERIFY(events.waitForBytesAfter(": Socket not connected, reconnecting", 2));
    QVERIFY(caster.waitForConnections(3));
    QCOMPARE(stopAndMeasure(thread) < kStopBoundMs, true);
    QCOMPARE(events.count("Get Data: ABCD0 in RTCM 2.x format"), 1);
    QCOMPARE(events.count("Data Timeout"), 0);
    for (int w : recorder.list()) QCOMPARE(w, 1);  // every reconnection succeeds at once
  }

  void silenceIsADataTimeout() {
    TestCaster caster;
    caster.setScript("/ABCD0", TestCaster::icy());
    GetThreadProbe thread(caster.streamUrl(QStringLiteral("ABCD0")), "RTCM_2", "", "", "no", 0);
    thread.setTimeOut(300);
    WaitRecorder recorder;
    thread.setBackoffWait(recorder.wait());
    StreamEvents events(thread);
    thread.start();
    QVERIFY(events.waitFor(": Data Timeout, reconnecting", 2));
    QVERIFY(caster.waitForConnections(2));
    stopAndMeasure(thread);
    QCOMPARE(events.messages().first(), QByteArray("Get Data: ABCD0 in RTCM 2.x format"));
    QCOMPARE(events.messages().at(1), QByteArray("ABCD0: Data Timeout, reconnecting"));
    QCOMPARE(events.byteCounts().size(), 0);
    QCOMPARE(recorder.list().value(0), 1);
  }

  // Failed attempts: 1 s, then doubled plus 0 to 5 s, the doubling capped at
  // 256 s; a reconnection that succeeded lets the next one start at 1 s.
  void backoffRangesAndCap() {
    TestCaster caster;
    caster.setScript("/ABCD0", TestCaster::raw(QByteArray(), true));  // no answer at all
    GetThreadProbe thread(caster.streamUrl(QStringLiteral("ABCD0")), "RTCM_2", "", "", "no", 0);
    WaitRecorder recorder;
    QMutex orderMutex;
    QList<QByteArray> order;
    const int failingWaits = 12;
    recorder.onWait = [&](int seconds) {
      QMutexLocker locker(&orderMutex);
      order << "wait " + QByteArray::number(seconds);
      if (order.count() == failingWaits) caster.setScript("/ABCD0", TestCaster::icy("x\n", true));
    };
    thread.setBackoffWait(recorder.wait());
    StreamEvents events(thread);
    thread.start();
    QVERIFY(events.waitFor(": Socket not connected, reconnecting", 2));
    stopAndMeasure(thread);

    QCOMPARE(events.messages().first(), QByteArray("ABCD0: Response Timeout"));
    QCOMPARE(events.count(": initRun failed, reconnecting"), 1);
    const QList<int> waits = recorder.list();
    QVERIFY(waits.size() > failingWaits);
    QCOMPARE(waits.at(0), 1);
    for (int i = 1; i < failingWaits; ++i) {
      const int doubled = qMin(2 * waits.at(i - 1), 256);
      QVERIFY2(waits.at(i) >= doubled && waits.at(i) <= doubled + 5,
               qPrintable(QStringLiteral("wait %1 after %2").arg(waits.at(i)).arg(waits.at(i - 1))));
    }
    QVERIFY(waits.at(failingWaits - 1) >= 256 && waits.at(failingWaits - 1) <= 261);
    // The attempt after the twelfth wait succeeds; the stream loses the
    // connection again and starts over at 1 s.
    QCOMPARE(waits.at(failingWaits), 1);
  }

  // A caster that answers and closes before any data, or falls silent after
  // its answer: each such connection fails like a refused one, so the waits
  // grow (1 s, then doubled plus 0 to 5 s) instead of staying at 1 s.
  void connectionsWithoutDataBackOff_data() {
    QTest::addColumn<TestCaster::Script>("script");
    QTest::addColumn<int>("timeOutMs");
    QTest::newRow("ICY then close") << TestCaster::icy(QByteArray(), true) << 20000;
    QTest::newRow("ICY then silence") << TestCaster::icy() << 100;
  }
  void connectionsWithoutDataBackOff() {
    QFETCH(TestCaster::Script, script);
    QFETCH(int, timeOutMs);
    TestCaster caster;
    caster.setScript("/ABCD0", script);
    GetThreadProbe thread(caster.streamUrl(QStringLiteral("ABCD0")), "RTCM_2", "", "", "no", 0);
    thread.setTimeOut(timeOutMs);
    WaitRecorder recorder;
    thread.setBackoffWait(recorder.wait());
    thread.start();
    QDeadlineTimer deadline(10000);
    while (recorder.list().size() < 6 && !deadline.hasExpired()) QThread::msleep(10);
    stopAndMeasure(thread);
    const QList<int> waits = recorder.list();
    QVERIFY(waits.size() >= 6);
    QCOMPARE(waits.at(0), 1);
    for (int i = 1; i < 6; ++i) {
      const int doubled = 2 * waits.at(i - 1);
      QVERIFY2(waits.at(i) >= doubled && waits.at(i) <= doubled + 5,
               qPrintable(QStringLiteral("wait %1 after %2").arg(waits.at(i)).arg(waits.at(i - 1))));
    }
  }

  // A stream in its longest wait before an attempt, or waiting for data,
  // stops at once, and run() returns.
  void stopInTheLoopsWaits_data() {
    QTest::addColumn<bool>("backoff");
    QTest::newRow("longest wait before an attempt") << true;
    QTest::newRow("waiting for data") << false;
  }

  void stopInTheLoopsWaits() {
    QFETCH(bool, backoff);
    TestCaster caster;
    caster.setScript("/ABCD0", TestCaster::icy("garbage\n"));  // then silent
    const QUrl url = backoff ? QUrl(QStringLiteral("//127.0.0.1:%1/ABCD0").arg(TestCaster::refusedPort()))
                             : caster.streamUrl(QStringLiteral("ABCD0"));
    GetThreadProbe thread(url, "RTCM_2", "", "", "no", 0);
    for (int i = 0; backoff && i < 10; ++i) thread.reconnectBackoff().attemptFailed();
    QVERIFY(!backoff || thread.reconnectBackoff().delaySeconds() >= 256);
    StreamEvents events(thread);
    thread.start();
    if (backoff) {
      QVERIFY(events.waitFor(": initRun failed, reconnecting"));
    } else {
      QVERIFY(events.waitForBytesAfter("Get Data"));
    }
    QTest::qWait(300);  // into the wait
    QVERIFY(thread.isRunning());
    const qint64 took = stopAndMeasure(thread);
    QVERIFY2(took < kStopBoundMs, qPrintable(QString::number(took)));
    QVERIFY(thread.isFinished());
    QCOMPARE(events.count("Data Timeout"), 0);
  }

  // A stream that gets no connection says why in its failure line: which end
  // failed (caster or proxy, host and port) and the system's reason, never
  // the account.
  void initRunFailureSaysWhy_data() {
    QTest::addColumn<QString>("proxyHost");
    QTest::addColumn<QString>("expected");  // pattern; %1: the caster's port
    QTest::newRow("refused caster port")
        << QString()
        << QStringLiteral("^ABCD0: initRun failed, reconnecting: cannot connect to caster "
                          "127\\.0\\.0\\.1:%1: Connection refused$");
    QTest::newRow("proxy host that does not resolve")
        << QStringLiteral("p")
        << QStringLiteral("^ABCD0: initRun failed, reconnecting: cannot connect to proxy p:8080: "
                          "(host not found \\(.+\\)|Connect timeout.*)$");
  }

  void initRunFailureSaysWhy() {
    QFETCH(QString, proxyHost);
    QFETCH(QString, expected);
    if (!proxyHost.isEmpty()) {
      QSettings settings;
      settings.setValue(QStringLiteral("proxyHost"), proxyHost);
      settings.setValue(QStringLiteral("proxyPort"), 8080);
    }
    const int port = TestCaster::refusedPort();
    const QUrl url(QStringLiteral("//user:secret@127.0.0.1:%1/ABCD0").arg(port));
    GetThreadProbe thread(url, "RTCM_3", "", "", "no", 0);
    thread.setTimeOut(3000);
    StreamEvents events(thread);
    thread.start();
    QVERIFY(events.waitFor(": initRun failed, reconnecting"));
    stopAndMeasure(thread);
    QByteArray line;
    for (const QByteArray& m : events.messages()) {
      if (m.contains("initRun failed")) line = m;
      QVERIFY2(!m.contains("user") && !m.contains("secret"), m.constData());
    }
    const QRegularExpression pattern(expected.contains(QLatin1String("%1")) ? expected.arg(port) : expected);
    QVERIFY2(pattern.match(QString::fromLatin1(line)).hasMatch(), line.constData());
  }

  // Nothing in a stream thread runs an event loop, so it has no event
  // dispatcher, which would cost a descriptor: a running stream holds one
  // eventfd, its wake-up.
  void streamThreadsHoldOnlyTheirWakeUp() {
    TestCaster caster;
    caster.setDefaultScript(TestCaster::icy("data"));
    const int streams = 8;
    const int before = eventDescriptors();
    std::vector<std::unique_ptr<GetThreadProbe>> threads;
    std::vector<std::unique_ptr<StreamEvents>> events;
    for (int i = 0; i < streams; ++i) {
      threads.push_back(std::make_unique<GetThreadProbe>(
          caster.streamUrl(QStringLiteral("ABCD%1").arg(i)), "RTCM_3", "", "", "no", i));
      events.push_back(std::make_unique<StreamEvents>(*threads.back()));
      threads.back()->start();
    }
    for (const auto& e : events) QVERIFY(e->waitForBytesAfter("Get Data"));
    const int held = eventDescriptors() - before;
    for (const auto& t : threads) stopAndMeasure(*t);
    QVERIFY2(held <= streams, qPrintable(QStringLiteral("%1 eventfds for %2 streams").arg(held).arg(streams)));
  }

  // Bytes that decode to nothing: after the failure threshold the corruption
  // is announced with the moment of the last good segment, after the
  // recovery threshold of good data its end; the script gets the station and
  // the comment as its two arguments. The monitor's clock runs 60 times
  // faster, so minutes pass in seconds.
  void corruptionAndRecovery() {
    const QString out = dir.filePath(QStringLiteral("corrupt.txt"));
    QSettings settings;
    settings.setValue(QStringLiteral("obsRate"), QStringLiteral("1 Hz"));
    settings.setValue(QStringLiteral("adviseFail"), 1);
    settings.setValue(QStringLiteral("adviseReco"), 1);
    settings.setValue(QStringLiteral("adviseScript"), argumentRecorder(dir, out));

    TestCaster caster;
    TestCaster::Script script = linesEvery("no frame here\n", 60, 50);  // 3 s of garbage
    script.steps << linesEvery("TYPE 1004\n", 120, 50).steps;           // then 6 s of data
    caster.setScript("/ABCD0", icyThen(script));
    GetThreadProbe thread(caster.streamUrl(QStringLiteral("ABCD0")), "RTCM_2", "", "", "no", 0);
    thread.setDecoder(new ScriptedDecoder);
    AcceleratedClock clock(60, kWallStart);
    thread.setMonitorClock(&clock);
    StreamEvents events(thread);
    thread.start();
    QVERIFY(events.waitFor(": Recovery threshold exceeded, corruption ended ", 1, 20000));
    stopAndMeasure(thread);

    QList<QByteArray> advisories;
    for (const QByteArray& m : events.messages()) {
      if (m.contains("threshold")) advisories << m;
    }
    QCOMPARE(advisories.size(), 2);
    static const QRegularExpression begin(
        QStringLiteral("^ABCD0: Failure threshold exceeded, corrupted since \\d\\d-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"));
    static const QRegularExpression end(
        QStringLiteral("^ABCD0: Recovery threshold exceeded, corruption ended \\d\\d-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"));
    QVERIFY2(begin.match(QString::fromLatin1(advisories.at(0))).hasMatch(), advisories.at(0).constData());
    QVERIFY2(end.match(QString::fromLatin1(advisories.at(1))).hasMatch(), advisories.at(1).constData());
    // Nothing was ever decoded before: the moment is the thread's start.
    const QDateTime since = momentIn(QString::fromLatin1(advisories.at(0)));
    QVERIFY(since >= kWallStart && since < kWallStart.addSecs(60));
    const QDateTime ended = momentIn(QString::fromLatin1(advisories.at(1)));
    QVERIFY(ended > since);

    const QStringList calls = waitForLines(out, 2);
    QCOMPARE(calls.size(), 2);
    const QString beginText = QString::fromLatin1(advisories.at(0)).section(QStringLiteral("since "), 1);
    const QString endText = QString::fromLatin1(advisories.at(1)).section(QStringLiteral("ended "), 1);
    QCOMPARE(calls.at(0), QStringLiteral("<ABCD0><Begin_Corrupted %1>").arg(beginText));
    QCOMPARE(calls.at(1), QStringLiteral("<ABCD0><End_Corrupted %1 Begin was %2>").arg(endText, beginText));
  }

  // A caster that goes away longer than the failure threshold: the outage is
  // announced while the attempts fail, its end once the stream has been back
  // for the recovery threshold.
  void outageAndRecovery() {
    const QString out = dir.filePath(QStringLiteral("outage.txt"));
    QSettings settings;
    settings.setValue(QStringLiteral("obsRate"), QStringLiteral("1 Hz"));
    settings.setValue(QStringLiteral("adviseFail"), 1);
    settings.setValue(QStringLiteral("adviseReco"), 1);
    settings.setValue(QStringLiteral("adviseScript"), argumentRecorder(dir, out));

    TestCaster caster;
    caster.setScript("/ABCD0", icyThen(linesEvery("TYPE 1004\n", 10, 50)));
    GetThreadProbe thread(caster.streamUrl(QStringLiteral("ABCD0")), "RTCM_2", "", "", "no", 0);
    thread.setDecoder(new ScriptedDecoder);
    thread.setTimeOut(500);
    AcceleratedClock clock(60, kWallStart);
    thread.setMonitorClock(&clock);
    // Waits of a tenth of their length, so that attempts fail for a while.
    thread.setBackoffWait([](int seconds) { return zeqWait::sleep(seconds * 100); });
    StreamEvents events(thread);
    thread.start();
    QVERIFY(events.waitFor(": Data Timeout, reconnecting"));
    caster.setScript("/ABCD0", TestCaster::raw(QByteArray(), true));  // gone
    QVERIFY(events.waitFor(": Failure threshold exceeded, outage since ", 1, 20000));
    TestCaster::Script back = icyThen(linesEvery("TYPE 1004\n", 200, 50));
    caster.setScript("/ABCD0", back);
    QVERIFY(events.waitFor(": Recovery threshold exceeded, outage ended ", 1, 20000));
    stopAndMeasure(thread);

    QCOMPARE(events.count(": Failure threshold exceeded, outage since "), 1);
    QCOMPARE(events.count(": Recovery threshold exceeded, outage ended "), 1);
    const QStringList calls = waitForLines(out, 2);
    QCOMPARE(calls.size(), 2);
    QVERIFY2(calls.at(0).startsWith(QStringLiteral("<ABCD0><Begin_Outage ")), qPrintable(calls.at(0)));
    QVERIFY2(calls.at(1).startsWith(QStringLiteral("<ABCD0><End_Outage ")), qPrintable(calls.at(1)));
    QVERIFY(calls.at(1).contains(QStringLiteral(" Begin was ") + calls.at(0).mid(21, 17)));
  }

  // No signal leaves the stream while it holds its mutex: a receiver called
  // directly may take it (as the ephemeris hand-over does).
  void signalsWithoutTheMutex() {
    QSettings().setValue(QStringLiteral("messTypes"), QStringLiteral("ABCD0"));
    TestCaster caster;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    int week = 0;
    double seconds = 0;
    gpsWeekAndSecondsFromUtc(now, week, seconds);
    caster.setScript("/ABCD0", TestCaster::icy("TYPE 3\n" + ScriptedDecoder::obsLine("G01", week, seconds) +
                                               ScriptedDecoder::obsLine("G02", 1000, 0.0)));
    GetThreadProbe thread(caster.streamUrl(QStringLiteral("ABCD0")), "RTCM_2", "", "", "no", 0);
    thread.setDecoder(new ScriptedDecoder);
    QAtomicInt emissions = 0;
    QAtomicInt underLock = 0;
    auto check = [&] {
      emissions.fetchAndAddOrdered(1);
      if (!thread.mutexIsFree()) underLock.fetchAndAddOrdered(1);
    };
    connect(&thread, &zeqGetThread::newBytes, &thread, check, Qt::DirectConnection);
    connect(&thread, &zeqGetThread::newMessage, &thread, check, Qt::DirectConnection);
    connect(&thread, &zeqGetThread::newObs, &thread, check, Qt::DirectConnection);
    StreamEvents events(thread);
    thread.start();
    QVERIFY(events.waitFor("Wrong observation epoch(s)"));
    stopAndMeasure(thread);
    QVERIFY(events.count("Received message type 3 ") == 1);
    QCOMPARE(events.observations().size(), 1);
    QVERIFY(emissions.loadRelaxed() >= 4);
    QCOMPARE(underLock.loadRelaxed(), 0);
  }
};

ZEQ_TEST_MAIN(TestGetThreadRun)
#include "test_getThreadRun.moc"
