// A stop request ends a stream thread, or a source-table download, blocked
// in any of its waits within the bound of 250 ms.
#include <QElapsedTimer>
#include <QSettings>
#include <QThread>
#include <QtTest>
#include <functional>
#include <memory>

#include "core/zeqWait.h"
#include "ntrip/zeqSourceTable.h"
#include "support/GetThreadProbe.h"
#include "support/StalledPort.h"
#include "support/TestCaster.h"
#include "support/ZeqTestMain.h"
#include "support/StopTiming.h"

class TestNtripStop : public QObject {
  Q_OBJECT
 private slots:
  void streamWaits_data() {
    QTest::addColumn<QString>("wait");
    QTest::newRow("connecting") << QStringLiteral("connect");
    QTest::newRow("writing the request") << QStringLiteral("write");
    QTest::newRow("waiting for the answer") << QStringLiteral("answer");
    QTest::newRow("skipping a header") << QStringLiteral("header");
    QTest::newRow("source table after Unauthorized") << QStringLiteral("table");
    QTest::newRow("reading a silent stream") << QStringLiteral("read");
  }

  void streamWaits() {
    QFETCH(QString, wait);
    TestCaster caster;
    StalledPort stalled;
    QUrl url = caster.streamUrl(QStringLiteral("ABCD0"));
    std::function<bool()> blocked = [] { return true; };
    int settleMs = 300;

    if (wait == QLatin1String("connect") || wait == QLatin1String("write")) {
      QVERIFY(stalled.isValid());
      url.setPort(stalled.port());
      if (wait == QLatin1String("connect") && !stalled.occupyBacklog()) {
        QSKIP("connections to a full accept queue are answered on this host");
      }
      if (wait == QLatin1String("write")) {
        // More than the socket buffers take while nobody reads (about
        // 4 MiB on Linux loopback); building it takes a moment.
        url.setPath(QLatin1Char('/') + QString(12 * 1024 * 1024, QLatin1Char('W')));
        settleMs = 1500;
      }
    } else if (wait == QLatin1String("answer")) {
      caster.setDefaultScript(TestCaster::silence());
      blocked = [&] { return !caster.request(0).isEmpty(); };
    } else if (wait == QLatin1String("read")) {
      // Bytes with the answer, then none: the next read waits in the kernel.
      caster.setDefaultScript(TestCaster::raw("ICY 200 OK\r\nabc", false));
      blocked = [&] { return !caster.request(0).isEmpty(); };
    } else if (wait == QLatin1String("header")) {
      caster.setDefaultScript(TestCaster::raw("HTTP/1.0 200 OK\r\nServer: x\r\n", false));
      blocked = [&] { return !caster.request(0).isEmpty(); };
    } else {
      caster.setScript("/ABCD0", TestCaster::unauthorized());
      caster.setScript("/", TestCaster::silence());
      blocked = [&] { return caster.waitForConnections(2) && !caster.request(1).isEmpty(); };
    }

    GetThreadProbe thread(url, "ZERO", "", "", "no", 0);
    thread.start();
    QVERIFY(blocked());
    QTest::qWait(settleMs);  // let the thread settle into its wait
    QVERIFY(thread.isRunning());
    const qint64 took = stopAndMeasure(thread);
    QVERIFY2(took < kStopBoundMs, qPrintable(QString::number(took)));
  }

  // The owner may also just delete a running thread.
  void destructorStopsTheThread() {
    TestCaster caster;
    caster.setDefaultScript(TestCaster::silence());
    auto thread = std::make_unique<GetThreadProbe>(caster.streamUrl(QStringLiteral("ABCD0")),
                                                   "ZERO", "", "", "no", 0);
    thread->start();
    QVERIFY(!caster.request(0).isEmpty());
    QElapsedTimer clock;
    clock.start();
    thread.reset();
    QVERIFY(clock.elapsed() < kStopBoundMs);
  }

  // The RINEX writer's download runs in the stream thread without initRun.
  void sourceTableDownload() {
    TestCaster caster;
    caster.setScript("/", TestCaster::trickle("SOURCETABLE 200 OK\r\nSTR;A;\r\n", 200));
    const quint16 port = caster.port();
    std::unique_ptr<QThread> thread(QThread::create([port] {
      QStringList lines;
      zeqSourceTable::fetchSourceTable(TestCaster::host(), port, lines, true, zeqProxy());
    }));
    thread->start();
    QVERIFY(caster.waitForBytes(0, "\r\n\r\n"));
    QTest::qWait(300);
    QVERIFY(thread->isRunning());
    const qint64 took = stopAndMeasure(*thread);
    QVERIFY2(took < kStopBoundMs, qPrintable(QString::number(took)));
  }
};

ZEQ_TEST_MAIN(TestNtripStop)
#include "test_ntripStop.moc"
