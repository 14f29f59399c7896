/*
 * Checks, row by row, how an observation epoch is judged against the current GPS week and seconds.
 * window_data() supplies the rows and Qt Test runs window() once for each. A row gives both times,
 * the expected verdict, and the current time as it should come back, expressed in a week at most
 * one away from the current one.
 */
#include <QtTest>
#include <limits>

#include "stream/zeqEpochCheck.h"

class TestEpochCheck : public QObject {
  Q_OBJECT
 private slots:
  void window_data();
  void window();
};

void TestEpochCheck::window_data() {
  QTest::addColumn<int>("obsWeek");
  QTest::addColumn<double>("obsSeconds");
  QTest::addColumn<int>("week");
  QTest::addColumn<double>("seconds");
  QTest::addColumn<bool>("accepted");
  QTest::addColumn<int>("alignedWeek");
  QTest::addColumn<double>("alignedSeconds");

  QTest::newRow("600 s old passes") << 2400 << 1000.0 << 2400 << 1600.0 << true << 2400 << 1600.0;
  QTest::newRow("601 s old is rejected") << 2400 << 1000.0 << 2400 << 1601.0 << false << 2400 << 1601.0;
  QTest::newRow("600 s ahead passes") << 2400 << 1600.0 << 2400 << 1000.0 << true << 2400 << 1000.0;
  QTest::newRow("601 s ahead is rejected") << 2400 << 1601.0 << 2400 << 1000.0 << false << 2400 << 1000.0;
  QTest::newRow("fraction beyond 600 s") << 2400 << 1000.0 << 2400 << 1600.001 << false << 2400 << 1600.001;
  // A GPS week has 604800 s, so 100 s into week 2400 is 604900 s in week 2399. The epoch at 604500
  // is then 400 s old and passes.
  QTest::newRow("previous week, within the window") << 2399 << 604500.0 << 2400 << 100.0 << true << 2399 << 604900.0;
  QTest::newRow("previous week, exactly 600 s") << 2399 << 604700.0 << 2400 << 500.0 << true << 2399 << 605300.0;
  QTest::newRow("previous week, 601 s") << 2399 << 604700.0 << 2400 << 501.0 << false << 2399 << 605301.0;
  // The other way round the seconds turn negative: 604700 - 604800 = -100, and the epoch at 50 is
  // 150 s ahead.
  QTest::newRow("next week, within the window") << 2401 << 50.0 << 2400 << 604700.0 << true << 2401 << -100.0;
  QTest::newRow("next week, 601 s ahead") << 2401 << 1.0 << 2400 << 604200.0 << false << 2401 << -600.0;
  QTest::newRow("current seconds past the week end") << 2401 << 5.0 << 2400 << 604810.0 << true << 2401 << 10.0;
  // The time moves by one week only, to 2399. The seconds then differ by just 200, so the week
  // itself has to cause the rejection.
  QTest::newRow("two weeks back") << 2398 << 604700.0 << 2400 << 100.0 << false << 2399 << 604900.0;
  QTest::newRow("two weeks ahead") << 2402 << 10.0 << 2400 << 604790.0 << false << 2401 << -10.0;
  QTest::newRow("same seconds, wrong week") << 2390 << 1000.0 << 2400 << 1000.0 << false << 2399 << 605800.0;
  // Comparisons with NaN are false, so a bare "difference > 600" test would let this epoch
  // through.
  QTest::newRow("epoch not a number") << 2400 << std::numeric_limits<double>::quiet_NaN() << 2400 << 1000.0 << false
                                      << 2400 << 1000.0;
}

void TestEpochCheck::window() {
  QFETCH(int, obsWeek);
  QFETCH(double, obsSeconds);
  QFETCH(int, week);
  QFETCH(double, seconds);
  QFETCH(bool, accepted);
  QFETCH(int, alignedWeek);
  QFETCH(double, alignedSeconds);

  const zeqEpochCheck r = zeqEpochCheck::check(obsWeek, obsSeconds, week, seconds);
  QCOMPARE(r.accepted, accepted);
  // The aligned time is compared for rejected epochs too.
  QCOMPARE(r.week, alignedWeek);
  QCOMPARE(r.seconds, alignedSeconds);
}

QTEST_GUILESS_MAIN(TestEpochCheck)
#include "test_epochCheck.moc"
