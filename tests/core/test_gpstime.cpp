/*
 * Checks the conversions between UTC, GPS week and seconds, and calendar time, along with the leap
 * second table, the completion of shortened week numbers and the offline clock. A slot ending in
 * _data fills a table, and the slot with the same base name then runs once per row. Up to the last
 * slot, the calls get their reference time as arguments. The last one sets a process-wide clock,
 * so slot order matters: Qt Test runs slots in the order of declaration.
 */
#include <QtTest>

#include "core/gpsTime.h"

class TestGpsTime : public QObject {
  Q_OBJECT
 private slots:
  void weekAndSecondsFromUtc_data() {
    QTest::addColumn<QDateTime>("utc");
    QTest::addColumn<int>("week");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QDateTime>("gpsDateTime");
    // Saturday before the 2008 leap second: seconds run past the week end.
    QTest::newRow("2008-12-27 23:59:50")
        << QDateTime(QDate(2008, 12, 27), QTime(23, 59, 50), Qt::UTC) << 1511 << 604804.0
        << QDateTime(QDate(2008, 12, 28), QTime(0, 0, 4), Qt::UTC);
    // Saturday noon is second 6 * 86400 + 43200 = 561600 of the week; the 15 leap seconds valid
    // from 1 January 2009 make it 561615.
    QTest::newRow("2009-01-03 12:00")
        << QDateTime(QDate(2009, 1, 3), QTime(12, 0), Qt::UTC) << 1512 << 561615.0
        << QDateTime(QDate(2009, 1, 3), QTime(12, 0, 15), Qt::UTC);
    QTest::newRow("2024-08-18 21:14:25")
        << QDateTime(QDate(2024, 8, 18), QTime(21, 14, 25), Qt::UTC) << 2328
        << (21 * 3600 + 14 * 60 + 25 + 18.0)
        << QDateTime(QDate(2024, 8, 18), QTime(21, 14, 43), Qt::UTC);
    // Sunday 00:00 UTC is second 0 of the week, and the leap second inserted just before it
    // already counts, hence 16 and not 15.
    QTest::newRow("2012-07-01 00:00 after the 2012 leap second")
        << QDateTime(QDate(2012, 7, 1), QTime(0, 0), Qt::UTC) << 1695 << 16.0
        << QDateTime(QDate(2012, 7, 1), QTime(0, 0, 16), Qt::UTC);
  }
  void weekAndSecondsFromUtc() {
    QFETCH(QDateTime, utc);
    QFETCH(int, week);
    QFETCH(double, seconds);
    QFETCH(QDateTime, gpsDateTime);
    int w;
    double s;
    gpsWeekAndSecondsFromUtc(utc, w, s);
    QCOMPARE(w, week);
    QCOMPARE(s, seconds);
    // The way back takes the computed pair as it is, so it has to carry seconds beyond 604800 into
    // the next day. The result stays in GPS time and is ahead of utc by the leap seconds.
    QCOMPARE(gpsWeekToDateTime(w, s), gpsDateTime);
  }

  void leapSecondTable_data() {
    QTest::addColumn<QDate>("date");
    QTest::addColumn<int>("leap");
    QTest::newRow("1981-01-31") << QDate(1981, 1, 31) << 0;
    QTest::newRow("1981-07-01") << QDate(1981, 7, 1) << 1;
    QTest::newRow("1999-01-01") << QDate(1999, 1, 1) << 13;
    QTest::newRow("2006-01-01") << QDate(2006, 1, 1) << 14;
    // The rows on both sides of an insertion pin the day of the change: 31 December 2008 still has
    // 14, the next day has 15.
    QTest::newRow("2008-12-31") << QDate(2008, 12, 31) << 14;
    QTest::newRow("2009-01-01") << QDate(2009, 1, 1) << 15;
    QTest::newRow("2012-06-30") << QDate(2012, 6, 30) << 15;
    QTest::newRow("2012-07-01") << QDate(2012, 7, 1) << 16;
    QTest::newRow("2015-07-01") << QDate(2015, 7, 1) << 17;
    QTest::newRow("2017-01-01") << QDate(2017, 1, 1) << 18;
    QTest::newRow("2026-12-21") << QDate(2026, 12, 21) << 18;
  }
  void leapSecondTable() {
    QFETCH(QDate, date);
    QFETCH(int, leap);
    QCOMPARE(gpsUtcLeapSeconds(date.year(), date.month(), date.day()), leap);
  }

  void pastTheEndDatesCountAfterTheInsertion() {
    // Month 13 and day 32 must still be ordered after 31 December. A detour through QDate would
    // lose them, as both dates are invalid there.
    QCOMPARE(gpsUtcLeapSeconds(2008, 13, 1), 15);
    QCOMPARE(gpsUtcLeapSeconds(2008, 12, 32), 15);
    QCOMPARE(gpsUtcLeapSeconds(2008, 12, 31), 14);
  }

  void weekToDateTimeTruncatesMilliseconds() {
    QCOMPARE(gpsWeekToDateTime(0, 0.0), QDateTime(QDate(1980, 1, 6), QTime(0, 0), Qt::UTC));
    QCOMPARE(gpsWeekToDateTime(1512, 345600.0), QDateTime(QDate(2009, 1, 1), QTime(0, 0), Qt::UTC));
    QCOMPARE(gpsWeekToDateTime(2303, 4 * 86400 + 3723.0),
             QDateTime(QDate(2024, 2, 29), QTime(1, 2, 3), Qt::UTC));
    // 122400.9999 is Monday 10:00:00.9999. Rounding to milliseconds would move it into the next
    // second, 10:00:01.000.
    QCOMPARE(gpsWeekToDateTime(1508, 122400.9999),
             QDateTime(QDate(2008, 12, 1), QTime(10, 0, 0, 999), Qt::UTC));
    QCOMPARE(gpsWeekToDateTime(1511, 604804.0),
             QDateTime(QDate(2008, 12, 28), QTime(0, 0, 4), Qt::UTC));
  }

  void tenBitWeekResolvesToNearestFullWeek_data() {
    QTest::addColumn<int>("week10");
    QTest::addColumn<int>("refWeek");
    QTest::addColumn<int>("full");
    QTest::newRow("2024 ephemeris") << (2327 % 1024) << 2327 << 2327;
    // Ten bits repeat every 1024 weeks, so 1023 may mean 1023, 2047 or 3071; 2047 is the one
    // closest to week 2048.
    QTest::newRow("old week just before rollover") << 1023 << 2048 << 2047;
    QTest::newRow("new week just after rollover") << 0 << 2047 << 2048;
    QTest::newRow("2008") << (1508 % 1024) << 1508 << 1508;
    QTest::newRow("value above 10 bits is masked") << (1024 + 5) << 2053 << 2053;
  }
  void tenBitWeekResolvesToNearestFullWeek() {
    QFETCH(int, week10);
    QFETCH(int, refWeek);
    QFETCH(int, full);
    QCOMPARE(fullWeekFrom10Bit(week10, refWeek), full);
  }

  void towIsPlacedInTheNearestWeek_data() {
    QTest::addColumn<double>("tow");
    QTest::addColumn<int>("refWeek");
    QTest::addColumn<double>("refSeconds");
    QTest::addColumn<int>("week");
    QTest::newRow("same week") << 1000.0 << 1500 << 1010.0 << 1500;
    QTest::newRow("old week just after change") << 604790.0 << 1501 << 5.0 << 1500;
    QTest::newRow("new week just before change") << 3.0 << 1500 << 604795.0 << 1501;
    // 604804 s in week 1511 is already second 4 of week 1512, so a time of week of 2 s lies two
    // seconds back in week 1512, not almost a week back in 1511.
    QTest::newRow("seconds past 604800") << 2.0 << 1511 << 604804.0 << 1512;
  }
  void towIsPlacedInTheNearestWeek() {
    QFETCH(double, tow);
    QFETCH(int, refWeek);
    QFETCH(double, refSeconds);
    QFETCH(int, week);
    QCOMPARE(nearestWeekForTow(tow, refWeek, refSeconds), week);
  }

  // Runs last: the offline clock stays set for the rest of the process.
  void offlineClockIsFixedAndWithoutLeapSeconds() {
    QVERIFY(!offlineClock());
    setOfflineClock(QDateTime(QDate(2008, 12, 1), QTime(10, 0), Qt::UTC));
    int week;
    double seconds;
    // Monday 10:00 is 86400 + 36000 = 122400 s. The 14 leap seconds of 2008 are not added, as the
    // offline clock already holds GPS time.
    currentGpsWeekAndSeconds(week, seconds);
    QCOMPARE(week, 1508);
    QCOMPARE(seconds, 122400.0);
    QCOMPARE(currentGpsDateTime(), QDateTime(QDate(2008, 12, 1), QTime(10, 0), Qt::UTC));
    // Without a reference week the result has to follow the offline clock: 484 becomes 1508 here,
    // while a reference such as 2327 would give 2532.
    QCOMPARE(fullWeekFrom10Bit(1508 - 1024), 1508);
  }
};

QTEST_GUILESS_MAIN(TestGpsTime)
#include "test_gpstime.moc"
