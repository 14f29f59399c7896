#ifndef ZEQ_TEST_NAVRECORDS_H
#define ZEQ_TEST_NAVRECORDS_H

#include "core/glonassephemeris.h"
#include "core/gpsephemeris.h"

// A GPS and a GLONASS record with the values of real broadcasts of
// 2016-04-06 (week 1891), every value given with twelve significant digits.
gpsephemeris sampleGpsRecord();
glonassephemeris sampleGlonassRecord();

#endif
