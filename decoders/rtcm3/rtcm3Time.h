#ifndef ZEQ_RTCM3TIME_H
#define ZEQ_RTCM3TIME_H

// Time helper of the RTCM 3 parser.

// Places a GLONASS time of day (ms, UTC + 3 h) on the GPS time line near the
// given GPS week and seconds, which are updated in place: on the GLONASS day
// of the given time, or on the next or previous one when the two lie on
// either side of midnight.
void updateGpsTime(int& week, int& seconds, int timeOfDayMs);

#endif
