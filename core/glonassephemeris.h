#ifndef ZEQ_GLONASSEPHEMERIS_H
#define ZEQ_GLONASSEPHEMERIS_H

#include <QMetaType>

// One GLONASS broadcast ephemeris as decoded from RTCM 3 message 1020.
// Times of day in seconds of the GLONASS day (UTC + 3 h), positions in km.
struct glonassephemeris {
  int gpsWeek = 0;  // GPS time at the moment of decoding
  int gpsTow = 0;
  int flags = 0;
  int slotNumber = 0;
  int frequencyNumber = 0;
  int tb = 0;
  int tk = 0;
  int E = 0;
  double tau = 0;
  double gamma = 0;
  double xPos = 0;
  double xVel = 0;
  double xAcc = 0;
  double yPos = 0;
  double yVel = 0;
  double yAcc = 0;
  double zPos = 0;
  double zVel = 0;
  double zAcc = 0;
};

enum {
  GLOEPHF_UNHEALTHY = 1,
  GLOEPHF_ALMANACHEALTHOK = 2,
  GLOEPHF_ALMANACHEALTHY = 4,
  GLOEPHF_PAVAILABLE = 8,
  GLOEPHF_P10TRUE = 16,
  GLOEPHF_P11TRUE = 32,
  GLOEPHF_P2TRUE = 64,
  GLOEPHF_P3TRUE = 128,
};

Q_DECLARE_METATYPE(glonassephemeris)

// Registers both records for queued connections.
void registerEphemerisMetaTypes();

#endif
