/*
 * Registers both ephemeris records and their pointer types by name, so that queued signals can
 * carry them.
 */
#include "core/glonassephemeris.h"

#include "core/gpsephemeris.h"

void registerEphemerisMetaTypes() {
  qRegisterMetaType<gpsephemeris>("gpsephemeris");
  qRegisterMetaType<gpsephemeris*>("gpsephemeris*");
  qRegisterMetaType<glonassephemeris>("glonassephemeris");
  qRegisterMetaType<glonassephemeris*>("glonassephemeris*");
}
