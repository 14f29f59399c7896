#include "decoders/rtcm3/rtcm3Time.h"

#include <QMetaType>

#include "core/gpsTime.h"
#include "core/glonassephemeris.h"
#include "core/gpsephemeris.h"

namespace {
const int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
}

void registerEphemerisMetaTypes() {
  qRegisterMetaType<gpsephemeris>("gpsephemeris");
  qRegisterMetaType<glonassephemeris>("glonassephemeris");
}

int isLeapYear(int year, int month) {
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return leap && (month == 0 || month == 2) ? 1 : 0;
}

int leapSeconds(int year, int month, int day) { return gpsUtcLeapSeconds(year, month, day); }

void updateGpsTime(int& week, int& seconds, int timeOfDayMs) {
  long long s = static_cast<long long>(week) * 604800 + seconds + 442800;
  int year = 1980;
  while (s >= (365 + isLeapYear(year, 0)) * 86400LL + leapSeconds(year + 1, 1, 1)) {
    s -= (365 + isLeapYear(year, 0)) * 86400LL;
    ++year;
  }
  int month = 1;
  while (month <= 12 &&
         s >= (kMonthDays[month - 1] + isLeapYear(year, month)) * 86400LL +
                  leapSeconds(year, month + 1, 1)) {
    s -= (kMonthDays[month - 1] + isLeapYear(year, month)) * 86400LL;
    ++month;
  }
  int day = 1;
  while (s >= 86400 + leapSeconds(year, month, day + 1)) {
    s -= 86400;
    ++day;
  }
  const long long t = s - leapSeconds(year, month, day);
  long long sec = seconds;
  if (timeOfDayMs <= 299999 && t > 82800) {
    sec += 86400;
  } else if (t <= 299 && timeOfDayMs > 82800000) {
    sec -= 86400;
  }
  sec += timeOfDayMs / 1000 - t;
  int w = week;
  if (sec < 0) {
    sec += 604800;
    --w;
  }
  if (sec > 604799) {
    sec -= 604800;
    ++w;
  }
  week = w;
  seconds = static_cast<int>(sec);
}

void gpsToCalendar(int week, int seconds, int& year, int& month, int& day, int& hour,
                   int& minute, int& second) {
  long long s = static_cast<long long>(week) * 604800 + seconds + 432000;
  year = 1980;
  while (s >= (365 + isLeapYear(year, 0)) * 86400LL) {
    s -= (365 + isLeapYear(year, 0)) * 86400LL;
    ++year;
  }
  int dayOfYear = static_cast<int>(s / 86400);
  const int timeOfDay = static_cast<int>(s % 86400);
  hour = timeOfDay / 3600;
  minute = (timeOfDay % 3600) / 60;
  second = timeOfDay % 60;
  month = 1;
  while (month < 12 && dayOfYear >= kMonthDays[month - 1] + isLeapYear(year, month)) {
    dayOfYear -= kMonthDays[month - 1] + isLeapYear(year, month);
    ++month;
  }
  day = dayOfYear + 1;
}
