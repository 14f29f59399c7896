#ifndef ZEQ_RTCM3TIME_H
#define ZEQ_RTCM3TIME_H

// Calendar helpers of the RTCM 3 parser.

// 1 when year is a Gregorian leap year and month is 0 (whole year) or 2.
int isLeapYear(int year, int month);
// GPS - UTC at the start of the UTC date (the program's one leap-second table).
int leapSeconds(int year, int month, int day);
// Places a GLONASS time of day (ms, UTC + 3 h) on the GPS time line near the
// given GPS week and seconds, which are updated in place.
void updateGpsTime(int& week, int& seconds, int timeOfDayMs);
// Calendar fields of GPS week and seconds, counted without leap seconds.
void gpsToCalendar(int week, int seconds, int& year, int& month, int& day, int& hour,
                   int& minute, int& second);

#endif
