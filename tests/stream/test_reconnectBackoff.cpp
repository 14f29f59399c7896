/*
 * Checks the waits between reconnection attempts, first as a plain calculation and then as the
 * state an object carries. nextDelay turns one wait and one random addition into the next wait,
 * and the schedules repeat that step through attemptFailed, with a constant generator so that the
 * results are exact. One test holds the default generator to bounds, and the last checks that
 * reset returns to the first wait.
 */
#include <QtTest>

#include "stream/zeqReconnectBackoff.h"

class TestReconnectBackoff : public QObject {
  Q_OBJECT
 private slots:
  void nextDelay_data();
  void nextDelay();
  void schedule_data();
  void schedule();
  void randomDelaysStayInRange();
  void resetAfterSuccess();
};

void TestReconnectBackoff::nextDelay_data() {
  QTest::addColumn<int>("delay");
  QTest::addColumn<int>("random");
  QTest::addColumn<int>("next");
  QTest::newRow("first, no addition") << 1 << 0 << 2;
  QTest::newRow("first, largest addition") << 1 << 5 << 7;
  QTest::newRow("doubled to the cap") << 128 << 0 << 256;
  QTest::newRow("doubled beyond the cap") << 129 << 0 << 256;
  QTest::newRow("longest wait") << 256 << 5 << 261;
  // The cap applies before the addition: 261 doubles to 522, is cut to 256, and 3 makes 259, so a
  // wait can shrink after a failure.
  QTest::newRow("after the longest wait") << 261 << 3 << 259;
  QTest::newRow("addition out of range is bounded") << 1 << 99 << 7;
}

void TestReconnectBackoff::nextDelay() {
  QFETCH(int, delay);
  QFETCH(int, random);
  QFETCH(int, next);
  QCOMPARE(zeqReconnectBackoff::nextDelay(delay, random), next);
}

void TestReconnectBackoff::schedule_data() {
  QTest::addColumn<int>("random");
  QTest::addColumn<QList<int>>("delays");
  QTest::newRow("smallest") << 0 << QList<int>{1, 2, 4, 8, 16, 32, 64, 128, 256, 256, 256};
  QTest::newRow("largest") << 5 << QList<int>{1, 7, 19, 43, 91, 187, 261, 261, 261, 261, 261};
}

void TestReconnectBackoff::schedule() {
  QFETCH(int, random);
  QFETCH(QList<int>, delays);
  zeqReconnectBackoff backoff([random] { return random; });
  QList<int> got;
  for (int i = 0; i < delays.size(); ++i) {
    // Read before the failure is reported, so the list starts with the initial wait of 1.
    got << backoff.delaySeconds();
    backoff.attemptFailed();
  }
  QCOMPARE(got, delays);
}

// With the real generator every wait lies between the two schedules above,
// and each addition is one of 0..5.
void TestReconnectBackoff::randomDelaysStayInRange() {
  const QList<int> low = {1, 2, 4, 8, 16, 32, 64, 128, 256, 256, 256, 256};
  const QList<int> high = {1, 7, 19, 43, 91, 187, 261, 261, 261, 261, 261, 261};
  QSet<int> additions;
  for (int run = 0; run < 200; ++run) {
    zeqReconnectBackoff backoff;
    for (int i = 0; i < low.size(); ++i) {
      const int d = backoff.delaySeconds();
      QVERIFY2(d >= low.at(i) && d <= high.at(i), qPrintable(QString("attempt %1: %2 s").arg(i).arg(d)));
      backoff.attemptFailed();
      // With no addition nextDelay gives the doubled, capped part, so the difference is the
      // addition: 7 followed by 17 means 17 - 14 = 3.
      const int added = backoff.delaySeconds() - zeqReconnectBackoff::nextDelay(d, 0);
      QVERIFY(added >= 0 && added <= 5);
      additions << added;
    }
  }
  // Each addition is within 0..5, so six distinct values mean that every one came up in the 2400
  // draws.
  QCOMPARE(additions.size(), 6);
}

void TestReconnectBackoff::resetAfterSuccess() {
  zeqReconnectBackoff backoff([] { return 5; });
  for (int i = 0; i < 10; ++i) backoff.attemptFailed();
  QCOMPARE(backoff.delaySeconds(), 261);
  backoff.reset();
  QCOMPARE(backoff.delaySeconds(), 1);
}

QTEST_GUILESS_MAIN(TestReconnectBackoff)
#include "test_reconnectBackoff.moc"
