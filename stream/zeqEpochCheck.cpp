#include "stream/zeqEpochCheck.h"

#include <cmath>

#include "core/gnssConstants.h"

zeqEpochCheck zeqEpochCheck::check(int obsWeek, double obsSeconds, int currentWeek, double currentSeconds) {
  zeqEpochCheck result;
  result.week = currentWeek;
  result.seconds = currentSeconds;
  if (obsWeek > result.week) {
    result.week += 1;
    result.seconds -= kSecondsPerWeek;
  }
  if (obsWeek < result.week) {
    result.week -= 1;
    result.seconds += kSecondsPerWeek;
  }
  // Written so that an epoch that is not a number is rejected too.
  result.accepted = obsWeek == result.week && std::fabs(result.seconds - obsSeconds) <= 600.0;
  return result;
}
