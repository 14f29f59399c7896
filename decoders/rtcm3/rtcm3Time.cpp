#include "decoders/rtcm3/rtcm3Time.h"

#include <QDateTime>

#include "core/gnssConstants.h"
#include "core/gpsTime.h"

namespace {
int leapSecondsAt(const QDate& date) {
  return gpsUtcLeapSeconds(date.year(), date.month(), date.day());
}
}  // namespace

void updateGpsTime(int& week, int& seconds, int timeOfDayMs) {
  // The GLONASS date and time of day of the given time: its calendar on the
  // GLONASS scale, less GPS - UTC of that date (of the day before when the
  // leap seconds reach back into it).
  const QDateTime glonassScale = gpsWeekToDateTime(week, seconds + kGlonassMinusUtc);
  const long long timeOfDay = glonassScale.time().msecsSinceStartOfDay() / 1000;
  QDate date = glonassScale.date();
  long long t = timeOfDay - leapSecondsAt(date);
  if (t < 0) {
    date = date.addDays(-1);
    t = timeOfDay + kSecondsPerDay - leapSecondsAt(date);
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
