/*
 * Keeps the last placed epoch and the clock reading that went with it, both as seconds since GPS
 * week 0, so that differences need no care at a week's end.
 */
#include "decoders/common/EpochReference.h"

#include <cmath>

#include "core/gnssConstants.h"

void EpochReference::reference(int clockWeek, double clockSeconds, int& week,
                               double& seconds) const {
  week = clockWeek;
  seconds = clockSeconds;
  if (!haveLastEpoch_) return;
  const double now = clockWeek * kSecondsPerWeek + clockSeconds;
  const double reference = lastEpoch_ + (now - clockAtLastEpoch_);
  // A last epoch at 604790 s and an advance of 20 s give the next week and 10 s.
  week = static_cast<int>(std::floor(reference / kSecondsPerWeek));
  seconds = reference - week * kSecondsPerWeek;
}

void EpochReference::epochPlaced(int week, double seconds, int clockWeek, double clockSeconds) {
  haveLastEpoch_ = true;
  lastEpoch_ = week * kSecondsPerWeek + seconds;
  clockAtLastEpoch_ = clockWeek * kSecondsPerWeek + clockSeconds;
}
