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

void post(zeqObsInbox& inbox, zeqObsBatch b) { inbox.post(b); }
}  // namespace

class TestObsInbox : public QObject {
  Q_OBJECT
 private slots:
  void oneWakeUpUntilFoundEmpty() {
    int wakes = 0;
    zeqObsInbox inbox([&] { ++wakes; });
    post(inbox, batchOf("A", 1, 2));
    post(inbox, batchOf("B", 1, 1));
    QCOMPARE(wakes, 1);
    std::vector<zeqObsBatch> got = inbox.take();
    QCOMPARE(got.size(), std::size_t(2));
    QCOMPARE(got[0].staID, QByteArray("A"));
    QCOMPARE(got[1].staID, QByteArray("B"));
    // The taker comes again by itself: what comes meanwhile wakes nobody.
    post(inbox, batchOf("C", 1, 1));
    QCOMPARE(wakes, 1);
    got = inbox.take();
    QCOMPARE(got.size(), std::size_t(1));
    QCOMPARE(got[0].staID, QByteArray("C"));
    QVERIFY(inbox.take().empty());
    post(inbox, batchOf("A", 3, 1));
    QCOMPARE(wakes, 2);
  }

  void manyThreadsKeepTheirOrder() {
    std::atomic<int> wakes{0};
    zeqObsInbox inbox([&] { ++wakes; });
    const int streams = 8, batches = 500;
    std::vector<std::thread> threads;
    std::atomic<bool> leftOver{false};
    for (int s = 0; s < streams; ++s) {
      threads.emplace_back([&inbox, &leftOver, s] {
        // One batch object, as a stream thread keeps its list: what the
        // inbox leaves in it is room of batches given back, never their
        // observations.
        zeqObsBatch batch;
        for (int b = 0; b < batches; ++b) {
          if (!batch.observations.empty()) leftOver = true;
          batch.observations.clear();
          zeqObsBatch fresh = batchOf(QByteArray::number(s), b * 3, 3);
          batch.staID = fresh.staID;
          batch.firstIsFirstObs = true;
          batch.observations.insert(batch.observations.end(), fresh.observations.begin(),
                                    fresh.observations.end());
          inbox.post(batch);
        }
      });
    }
    std::vector<int> next(streams, 0);
    int received = 0;
    auto drain = [&] {
      std::vector<zeqObsBatch> got = inbox.take();
      for (const zeqObsBatch& b : got) {
        const int s = b.staID.toInt();
        QCOMPARE(b.observations.size(), std::size_t(3));
        for (const t_obs& o : b.observations) {
          QCOMPARE(o.obsData.satNum, next[s]);
          ++next[s];
          ++received;
        }
      }
      inbox.giveBack(std::move(got));
    };
    while (received < streams * batches * 3) {
      drain();
      if (QTest::currentTestFailed()) break;
      std::this_thread::yield();
    }
    for (std::thread& t : threads) t.join();
    drain();
    QCOMPARE(received, streams * batches * 3);
    QVERIFY(!leftOver);
    QVERIFY(wakes.load() >= 1);
  }

  // A batch given back lends its room to the next post, empty.
  void roomComesBack() {
    zeqObsInbox inbox([] {});
    zeqObsBatch batch = batchOf("A", 1, 40);
    const t_obs* storage = batch.observations.data();
    inbox.post(batch);
    QVERIFY(batch.observations.empty());
    QCOMPARE(batch.observations.capacity(), std::size_t(0));  // nothing given back yet
    inbox.giveBack(inbox.take());
    zeqObsBatch next = batchOf("B", 1, 2);
    inbox.post(next);
    QVERIFY(next.observations.empty());
    QVERIFY(next.observations.capacity() >= 40);
    QCOMPARE(next.observations.data(), storage);
    const std::vector<zeqObsBatch> got = inbox.take();
    QCOMPARE(got.size(), std::size_t(1));
    QCOMPARE(got[0].observations.size(), std::size_t(2));
  }

  void closedInboxTakesNothing() {
    int wakes = 0;
    zeqObsInbox inbox([&] { ++wakes; });
    post(inbox, batchOf("A", 1, 2));
    inbox.close();
    post(inbox, batchOf("A", 3, 2));  // dropped at once
    QVERIFY(inbox.take().empty());
    QCOMPARE(wakes, 1);
  }
};

QTEST_GUILESS_MAIN(TestObsInbox)
#include "test_obsInbox.moc"
