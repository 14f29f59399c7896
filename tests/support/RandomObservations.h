#ifndef ZEQ_TEST_RANDOMOBSERVATIONS_H
#define ZEQ_TEST_RANDOMOBSERVATIONS_H

#include <QRandomGenerator>

#include "core/t_obs.h"

namespace randomobs {

// A value for an observation field: mostly in the range of real
// observations (ranges, phases, strengths, on their resolutions or any
// double), sometimes an exact half at the third or seventh decimal, zero,
// negative zero, not a number, infinite or too wide for any field.
double value(QRandomGenerator& random);

// An observation of a random system and satellite (now and then out of
// the two-digit range), week and time, with values from value().
t_obsInternal observation(QRandomGenerator& random);

}  // namespace randomobs

#endif
