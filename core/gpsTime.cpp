/*
 * Converts between UTC, GPS week and seconds, and calendar date-times, and completes week numbers
 * that arrive shortened or not at all. The current time comes from the offline clock if one is
 * set, otherwise from the system clock with leap seconds added. Both sources end in the same week
 * and seconds arithmetic.
 */
#include "core/gpsTime.h"

#include <cmath>
#include <optional>

#include "core/gnssConstants.h"

namespace {

struct LeapRow {
  int year, month, day;  // UTC day at whose end a second was inserted
  int gpsMinusUtc;       // in effect after that day
};

// Rows must stay in ascending date order, because the lookup stops at the first row the date has
// not passed. Each row holds the running total, not the increment.
const LeapRow kLeapSeconds[] = {
    {1981, 6, 30, 1},  {1982, 6, 30, 2},  {1983, 6, 30, 3},  {1985, 6, 30, 4},
    {1987, 12, 31, 5}, {1989, 12, 31, 6}, {1990, 12, 31, 7}, {1992, 6, 30, 8},
    {1993, 6, 30, 9},  {1994, 6, 30, 10}, {1995, 12, 31, 11}, {1997, 6, 30, 12},
    {1998, 12, 31, 13}, {2005, 12, 31, 14}, {2008, 12, 31, 15}, {2012, 6, 30, 16},
    {2015, 6, 30, 17}, {2016, 12, 31, 18},
};

const QDate kGpsEpoch(1980, 1, 6);

std::optional<QDateTime>& offlineClockStore() {
  static std::optional<QDateTime> clock;
  return clock;
}

}  // namespace

int gpsUtcLeapSeconds(int year, int month, int day) {
  int result = 0;
  for (const LeapRow& row : kLeapSeconds) {
    const bool after = year != row.year ? year > row.year
                       : month != row.month ? month > row.month
                                            : day > row.day;
    // The inserted second counts from the next day on: 2016-12-31 still gives 17, 2017-01-01 gives
    // 18. A date before the first row gives 0.
    if (!after) break;
    result = row.gpsMinusUtc;
  }
  return result;
}

void setOfflineClock(const QDateTime& gpsDateTime) {
  QDateTime utc = gpsDateTime;
  // Relabels the calendar fields as UTC without shifting them; a conversion would move the GPS
  // time by the local offset.
  utc.setTimeSpec(Qt::UTC);
  offlineClockStore() = utc;
}

void clearOfflineClock() { offlineClockStore().reset(); }

const QDateTime* offlineClock() {
  const auto& clock = offlineClockStore();
  return clock ? &*clock : nullptr;
}

namespace {
void weekAndSeconds(const QDateTime& dt, int leap, int& week, double& seconds) {
  const QDate date = dt.date();
  const QTime time = dt.time();
  week = static_cast<int>((date.toJulianDay() - kGpsEpoch.toJulianDay()) / 7);
  const int dayIndex = date.dayOfWeek() % 7;  // Sunday 0
  // The leap seconds do not carry into the week: Saturday 23:59:50 UTC with 18 of them gives
  // 604808 in the old week.
  seconds = dayIndex * kSecondsPerDay + time.hour() * kSecondsPerHour + time.minute() * 60.0 + time.second() +
            time.msec() / 1000.0 + leap;
}
}  // namespace

void gpsWeekAndSecondsFromUtc(const QDateTime& utcIn, int& week, double& seconds) {
  const QDateTime utc = utcIn.toUTC();
  const QDate d = utc.date();
  weekAndSeconds(utc, gpsUtcLeapSeconds(d.year(), d.month(), d.day()), week, seconds);
}

void currentGpsWeekAndSeconds(int& week, double& seconds) {
  if (const QDateTime* clock = offlineClock()) {
    // The offline clock already holds GPS time, so no leap seconds are added.
    weekAndSeconds(*clock, 0, week, seconds);
    return;
  }
  gpsWeekAndSecondsFromUtc(QDateTime::currentDateTimeUtc(), week, seconds);
}

QDateTime gpsWeekToDateTime(int week, double seconds) {
  const qint64 whole = static_cast<qint64>(seconds);  // toward zero
  const qint64 days = whole / kSecondsPerDay;
  const double fraction = seconds - days * kSecondsPerDay;
  const qint64 msec = static_cast<qint64>(fraction * 1000.0);
  // Seconds past the end of a week run on into the next one: week 0 with 604808 s is 7 days and 8
  // s, thus 1980-01-13 00:00:08.
  return gpsMsToDateTime((days + 7LL * week) * kSecondsPerDay * 1000 + msec);
}

QDateTime gpsMsToDateTime(qint64 msSinceStart) {
  return QDateTime(kGpsEpoch, QTime(0, 0), Qt::UTC).addMSecs(msSinceStart);
}

QDateTime currentGpsDateTime() {
  if (const QDateTime* clock = offlineClock()) return *clock;
  int week;
  double seconds;
  currentGpsWeekAndSeconds(week, seconds);
  return gpsWeekToDateTime(week, seconds);
}

int fullWeekFrom10Bit(int week10, int refWeek) {
  const int w = week10 & 1023;
  // Rounds to the nearest number of 1024-week cycles. For week10 1 and refWeek 2047 it is
  // floor(1.998 + 0.5) = 2, so the result is 2049 and not 1025.
  const double cycles = std::floor((refWeek - w) / 1024.0 + 0.5);
  return w + 1024 * static_cast<int>(cycles);
}

int fullWeekFrom10Bit(int week10) {
  int week;
  double seconds;
  currentGpsWeekAndSeconds(week, seconds);
  return fullWeekFrom10Bit(week10, week);
}

int nearestWeekForTow(double tow, int refWeek, double refSeconds) {
  int best = refWeek;
  double bestDiff = -1;
  for (int w = refWeek - 1; w <= refWeek + 1; ++w) {
    const double diff = std::fabs((w - refWeek) * kSecondsPerWeek + tow - refSeconds);
    // A negative bestDiff means no candidate yet. With tow 10 and refSeconds 604790 the same week
    // is 604780 s away and the next only 20 s, so refWeek + 1 wins.
    if (bestDiff < 0 || diff < bestDiff) {
      bestDiff = diff;
      best = w;
    }
  }
  return best;
}
