#ifndef ZEQ_RTCM3TIME_H
#define ZEQ_RTCM3TIME_H

// Time helper of the RTCM 3 parser.

// GPS - UTC of the last day asked for (days since the start of GPS time). A
// zeroed record is valid: GPS time began with GPS - UTC 0.
struct Rtcm3LeapSecondsCache {
  long long day;
  int leapSeconds;
};

// Places a GLONASS time of day (ms, UTC + 3 h) on the GPS time line near the
// given GPS week and seconds, which are updated in place: on the GLONASS day
// of the given time, or on the next or previous one when the two lie on
// either side of midnight. The cache spares the calendar walk while the day
// stays the same.
void updateGpsTime(int& week, int& seconds, int timeOfDayMs, Rtcm3LeapSecondsCache& cache);
void updateGpsTime(int& week, int& seconds, int timeOfDayMs);

#endif
