// The inbox between the stream threads and the caster: every batch arrives
// once and in its stream's order, a burst of batches costs one wake-up until
// a take finds the inbox empty, and a closed inbox takes nothing (a stream
// that outlives its caster).
#include <QtTest>
#include <atomic>
#include <thread>
#include <vector>

#include "app/zeqObsInbox.h"

namespace {
zeqObsBatch batchOf(const QByteArray& staID, int first, int count) {
  zeqObsBatch b;
  b.staID = staID;
  b.firstIsFirstObs = true;
  for (int i = 0; i < count; ++i) {
    t_obs o;
    o.obsData.satNum = first + i;
    b.observations.push_back(o);
  }
  return b;
}
}  // namespace

class TestObsInbox : public QObject {
  Q_OBJECT
 private slots:
  void oneWakeUpUntilFoundEmpty() {
    int wakes = 0;
    zeqObsInbox inbox([&] { ++wakes; });
    inbox.post(batchOf("A", 1, 2));
    inbox.post(batchOf("B", 1, 1));
    QCOMPARE(wakes, 1);
    std::vector<zeqObsBatch> got = inbox.take();
    QCOMPARE(got.size(), std::size_t(2));
    QCOMPARE(got[0].staID, QByteArray("A"));
    QCOMPARE(got[1].staID, QByteArray("B"));
    // The taker comes again by itself: what comes meanwhile wakes nobody.
    inbox.post(batchOf("C", 1, 1));
    QCOMPARE(wakes, 1);
    got = inbox.take();
    QCOMPARE(got.size(), std::size_t(1));
    QCOMPARE(got[0].staID, QByteArray("C"));
    QVERIFY(inbox.take().empty());
    inbox.post(batchOf("A", 3, 1));
    QCOMPARE(wakes, 2);
  }

  void manyThreadsKeepTheirOrder() {
    std::atomic<int> wakes{0};
    zeqObsInbox inbox([&] { ++wakes; });
    const int streams = 8, batches = 500;
    std::vector<std::thread> threads;
    for (int s = 0; s < streams; ++s) {
      threads.emplace_back([&inbox, s] {
        for (int b = 0; b < batches; ++b) inbox.post(batchOf(QByteArray::number(s), b * 3, 3));
      });
    }
    std::vector<int> next(streams, 0);
    int received = 0;
    auto drain = [&] {
      std::vector<zeqObsBatch> got = inbox.take();
      for (const zeqObsBatch& b : got) {
        const int s = b.staID.toInt();
        for (const t_obs& o : b.observations) {
          QCOMPARE(o.obsData.satNum, next[s]);
          ++next[s];
          ++received;
        }
      }
    };
    while (received < streams * batches * 3) {
      drain();
      if (QTest::currentTestFailed()) break;
      std::this_thread::yield();
    }
    for (std::thread& t : threads) t.join();
    drain();
    QCOMPARE(received, streams * batches * 3);
    QVERIFY(wakes.load() >= 1);
  }

  void closedInboxTakesNothing() {
    int wakes = 0;
    zeqObsInbox inbox([&] { ++wakes; });
    inbox.post(batchOf("A", 1, 2));
    inbox.close();
    inbox.post(batchOf("A", 3, 2));  // dropped at once
    QVERIFY(inbox.take().empty());
    QCOMPARE(wakes, 1);
  }
};

QTEST_GUILESS_MAIN(TestObsInbox)
#include "test_obsInbox.moc"
