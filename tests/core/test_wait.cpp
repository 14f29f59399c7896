// Waits that a stop request ends at once: one for a helper thread's task
// (a host name lookup cannot be woken), and any wait of a thread that could
// not get its wake-up descriptor because the process had none left. Long
// waits (woken by one watchdog for all threads) end when their time is up,
// not before, and still end at once on a stop.
#include <QElapsedTimer>
#include <QSemaphore>
#include <QThread>
#include <QtTest>
#include <atomic>
#include <memory>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "core/zeqDescriptors.h"
#include "core/zeqWait.h"
#include "support/StopTiming.h"

namespace {
// Stops the thread a moment after its wait began (it must end at once), or
// waits for it to end by itself.
void stopOrWait(QThread& thread, bool stop) {
  if (stop) {
    QTest::qWait(250);
    const qint64 took = stopAndMeasure(thread);
    QVERIFY2(took < kStopBoundMs, qPrintable(QString::number(took)));
  } else {
    QVERIFY(thread.wait(10000));
  }
}
}  // namespace

class TestWait : public QObject {
  Q_OBJECT
 private slots:
  void taskOutcomes_data() {
    QTest::addColumn<int>("taskMs");
    QTest::addColumn<int>("waitMs");
    QTest::addColumn<bool>("stop");
    QTest::addColumn<int>("expected");
    QTest::newRow("done") << 10 << 5000 << false << int(zeqWait::TaskDone);
    QTest::newRow("timed out") << 3000 << 100 << false << int(zeqWait::TaskTimedOut);
    QTest::newRow("stopped") << 3000 << 20000 << true << int(zeqWait::TaskStopped);
  }

  void taskOutcomes() {
    QFETCH(int, taskMs);
    QFETCH(int, waitMs);
    QFETCH(bool, stop);
    QFETCH(int, expected);
    // Shared with the task, which may run on after the wait has given up.
    auto finished = std::make_shared<std::atomic<bool>>(false);
    std::atomic<int> result{-1};
    std::unique_ptr<QThread> thread(QThread::create([&, finished, taskMs, waitMs] {
      result = zeqWait::forTask(
          [finished, taskMs] {
            QThread::msleep(taskMs);
            finished->store(true);
          },
          waitMs);
    }));
    thread->start();
    stopOrWait(*thread, stop);
    QCOMPARE(result.load(), expected);
    QCOMPARE(finished->load(), expected == zeqWait::TaskDone);
  }

  void longWaitsEndOnTime_data() {
    QTest::addColumn<int>("waitMs");
    QTest::addColumn<bool>("stop");
    QTest::newRow("descriptor, time up") << 1300 << false;
    QTest::newRow("sleep, time up") << 1100 << false;
    QTest::newRow("descriptor, stopped") << 30000 << true;
  }
  void longWaitsEndOnTime() {
    QFETCH(int, waitMs);
    QFETCH(bool, stop);
    int never[2];
    QVERIFY(::pipe(never) == 0);  // nothing is ever written
    const bool sleepRow = QByteArray(QTest::currentDataTag()).startsWith("sleep");
    std::atomic<qint64> tookMs{-1};
    std::atomic<int> ready{-1};
    std::unique_ptr<QThread> thread(QThread::create([&] {
      QElapsedTimer t;
      t.start();
      if (sleepRow) {
        ready = zeqWait::sleep(waitMs) ? 0 : 1;
      } else {
        ready = zeqWait::forDescriptor(never[0], POLLIN, waitMs);
      }
      tookMs = t.elapsed();
    }));
    thread->start();
    stopOrWait(*thread, stop);
    if (!stop) {
      QVERIFY2(tookMs >= waitMs, qPrintable(QString::number(tookMs)));
      // The watchdog's lateness, with a wide margin for a loaded machine.
      QVERIFY2(tookMs < waitMs + 1000, qPrintable(QString::number(tookMs)));
      QCOMPARE(ready.load(), 0);
    }
    ::close(never[0]);
    ::close(never[1]);
  }

  // A stop ends a read blocked on the socket the thread marked, at once and
  // as the end of the connection; a socket no longer marked is left alone.
  void stopEndsABlockedRead_data() {
    QTest::addColumn<bool>("marked");
    QTest::newRow("marked") << true;
    QTest::newRow("mark taken back") << false;
  }
  void stopEndsABlockedRead() {
    QFETCH(bool, marked);
    int pair[2];
    QVERIFY(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) == 0);
    std::atomic<long> got{-2};
    std::atomic<bool> markable{false};
    QSemaphore unmarked;
    std::unique_ptr<QThread> thread(QThread::create([&] {
      char byte;
      markable = zeqWait::blockOn(pair[0]);
      if (marked) {
        got = zeqWait::stopRequested() ? -3 : long(::recv(pair[0], &byte, 1, 0));
        zeqWait::blockOn(-1);
      } else {
        zeqWait::blockOn(-1);
        unmarked.release();
        while (!zeqWait::stopRequested()) zeqWait::sleep(10000);
        got = long(::recv(pair[0], &byte, 1, MSG_DONTWAIT));
      }
    }));
    thread->start();
    if (!marked) unmarked.acquire();
    QTest::qWait(250);
    const qint64 took = stopAndMeasure(*thread);
    QVERIFY2(took < kStopBoundMs, qPrintable(QString::number(took)));
    QVERIFY(markable);
    if (marked) {
      QCOMPARE(got.load(), 0L);
    } else {
      // Still open for reading: nothing there yet, not the end.
      QCOMPARE(got.load(), -1L);
      QCOMPARE(::send(pair[1], "x", 1, 0), ssize_t(1));
      char byte = 0;
      QCOMPARE(::recv(pair[0], &byte, 1, 0), ssize_t(1));
    }
    ::close(pair[0]);
    ::close(pair[1]);
  }

  // With no descriptor left for its wake-up, a thread's wait still sees a
  // stop request within the bound.
  void stopWithoutWakeUpDescriptor() {
    QSemaphore ready, go;
    std::unique_ptr<QThread> thread(QThread::create([&ready, &go] {
      ready.release();
      go.acquire();
      zeqWait::sleep(10000);
    }));
    thread->start();
    ready.acquire();  // the thread's own descriptors exist
    rlimit saved{};
    QVERIFY(::getrlimit(RLIMIT_NOFILE, &saved) == 0);
    rlimit lowered = saved;
    lowered.rlim_cur = rlim_t(zeqDescriptors::openCount() + 8);
    QVERIFY(::setrlimit(RLIMIT_NOFILE, &lowered) == 0);
    std::vector<int> fillers;
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) fillers.push_back(fd);
    go.release();
    QThread::msleep(150);  // into its wait, without a wake-up
    for (int fd : fillers) ::close(fd);
    QVERIFY(::setrlimit(RLIMIT_NOFILE, &saved) == 0);
    QVERIFY(thread->isRunning());
    const qint64 took = stopAndMeasure(*thread);
    QVERIFY2(took < kStopBoundMs, qPrintable(QString::number(took)));
  }
};

QTEST_GUILESS_MAIN(TestWait)
#include "test_wait.moc"
