#ifndef ZEQ_GPSTIME_H
#define ZEQ_GPSTIME_H

#include <QDateTime>

// GPS time helpers shared by the whole program. Every QDateTime here is in
// UTC spec; a "GPS date-time" carries GPS calendar fields in a UTC-spec value.

// GPS - UTC in whole seconds in effect at the start of the given UTC date,
// from the one table of leap seconds. A month of 13 or a day past the end of
// a month counts as a date after every insertion of that month or year.
int gpsUtcLeapSeconds(int year, int month, int day);

// Offline mode: a fixed current time (GPS), set once before any stream starts.
void setOfflineClock(const QDateTime& gpsDateTime);
// Back to the system clock (tests).
void clearOfflineClock();
const QDateTime* offlineClock();

// Week and seconds of week for a UTC date-time; leap seconds are added to the
// seconds only (they may exceed 604800 at the very end of a week).
void gpsWeekAndSecondsFromUtc(const QDateTime& utc, int& week, double& seconds);
void currentGpsWeekAndSeconds(int& week, double& seconds);
// GPS calendar of week and seconds (milliseconds truncated), and of
// milliseconds since the start of GPS time.
QDateTime gpsWeekToDateTime(int week, double seconds);
QDateTime gpsMsToDateTime(qint64 msSinceStart);
QDateTime currentGpsDateTime();

// The full week nearest to refWeek whose value modulo 1024 is week10.
int fullWeekFrom10Bit(int week10, int refWeek);
// The same, against the current GPS week (offline: the offline clock).
int fullWeekFrom10Bit(int week10);
// The week in which a time of week lies nearest to the reference time.
int nearestWeekForTow(double tow, int refWeek, double refSeconds);

#endif
