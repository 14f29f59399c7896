/*
 * Orders ephemerides by week, then by reference time; of two equal ones neither is more recent.
 */
#include "decoders/ephemeris/t_eph.h"

t_eph::~t_eph() = default;

bool t_eph::isMoreRecent(const t_eph* other) const {
  if (gpsWeek != other->gpsWeek) return gpsWeek > other->gpsWeek;
  return refTime > other->refTime;
}
