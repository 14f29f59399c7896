#include "decoders/rtcm3/rtcm3Time.h"

#include <QDate>

#include "core/gnssConstants.h"
#include "core/gpsTime.h"

namespace {
const QDate kGpsEpoch(1980, 1, 6);

// GPS - UTC of a day counted from the start of GPS time; the calendar is
// walked only when the day differs from the one remembered.
int leapSecondsOfDay(long long day, Rtcm3LeapSecondsCache& cache) {
  if (day == cache.day) return cache.leapSeconds;
  const QDate date = kGpsEpoch.addDays(day);
  cache.day = day;
  cache.leapSeconds = gpsUtcLeapSeconds(date.year(), date.month(), date.day());
  return cache.leapSeconds;
}

long long floorDiv(long long a, long long b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }
}  // namespace

void updateGpsTime(int& week, int& seconds, int timeOfDayMs, Rtcm3LeapSecondsCache& cache) {
  // The GLONASS date and time of day of the given time: its calendar on the
  // GLONASS scale, less GPS - UTC of that date (of the day before when the
  // leap seconds reach back into it).
  const long long glonassScale = 7LL * week * kSecondsPerDay + seconds + kGlonassMinusUtc;
  long long day = floorDiv(glonassScale, kSecondsPerDay);
  const long long timeOfDay = glonassScale - day * kSecondsPerDay;
  long long t = timeOfDay - leapSecondsOfDay(day, cache);
  if (t < 0) {
    --day;
    t = timeOfDay + kSecondsPerDay - leapSecondsOfDay(day, cache);
  }

  long long sec = seconds;
  if (timeOfDayMs <= 299999 && t > 82800) {
    sec += kSecondsPerDay;
  } else if (t <= 299 && timeOfDayMs > 82800000) {
    sec -= kSecondsPerDay;
  }
  sec += timeOfDayMs / 1000 - t;
  int w = week;
  if (sec < 0) {
    sec += kSecondsPerWeek;
    --w;
  }
  if (sec > kSecondsPerWeek - 1) {
    sec -= kSecondsPerWeek;
    ++w;
  }
  week = w;
  seconds = static_cast<int>(sec);
}

void updateGpsTime(int& week, int& seconds, int timeOfDayMs) {
  Rtcm3LeapSecondsCache cache = {0, 0};
  updateGpsTime(week, seconds, timeOfDayMs, cache);
}
