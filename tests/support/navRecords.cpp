/*
 * Builds one fixed GPS and one fixed GLONASS ephemeris field by field. Each call returns a fresh
 * object by value, so a test may change its copy without affecting another.
 */
#include "support/navRecords.h"

gpsephemeris sampleGpsRecord() {
  gpsephemeris e;
  e.flags = GPSEPHF_L2CACODE | GPSEPHF_L2PCODEDATA;
  e.prn = 5;
  e.IODE = 53;
  e.uraIndex = 1;
  e.svHealth = 0;
  e.gpsWeek = 1891;
  e.IODC = 53;
  e.TOW = 333508;
  // 338400 = 3 * 86400 + 79200, the fourth day of a week that begins on Sunday, at 22 h.
  e.TOC = 338400;  // Wednesday 22:00:00
  e.TOE = 338400;
  e.af0 = -1.5e-5;
  // A negative zero compares equal to 0.0 but keeps its sign when it is formatted.
  e.af1 = -0.0;
  e.af2 = 0.0;
  e.Crs = -55.9375;
  e.deltaN = 4.92913388964e-09;
  e.M0 = -0.827295999673;
  e.Cuc = -2.99885869026e-06;
  e.e = 5.23930136114e-03;
  e.Cus = 4.26173210144e-06;
  e.sqrtA = 5153.64042473;
  e.Cic = 1.15483999252e-07;
  e.OMEGA0 = -1.28278327518;
  e.Cis = 3.16649675369e-08;
  e.i0 = 0.963677984439;
  e.Crc = 299.0625;
  e.omega = 0.451242590899;
  e.OMEGADOT = -8.50499712441e-09;
  e.IDOT = -5.08235455761e-10;
  e.TGD = 5.12227416039e-09;
  return e;
}

glonassephemeris sampleGlonassRecord() {
  glonassephemeris g;
  g.gpsWeek = 1891;
  g.gpsTow = 333510;  // Wednesday 20:38:30 GPS time, when it was decoded
  g.flags = GLOEPHF_UNHEALTHY;
  g.slotNumber = 1;
  g.frequencyNumber = 1;
  // Seconds of the Moscow day: 85500 / 3600 = 23.75 hours.
  g.tb = 85500;  // 23:45 Moscow time = 20:45 UTC
  g.tk = 3600;
  g.E = 3;
  g.tau = 1.44490040839e-04;
  g.gamma = 1.81898940355e-12;
  g.xPos = -9419.81201172;
  g.xVel = -1.95208930969;
  g.xAcc = 0.0;
  g.yPos = 5959.07226562;
  g.yVel = -2.45958995819;
  g.yAcc = -1.86264514923e-09;
  g.zPos = 22945.8500977;
  g.zVel = -0.161350250244;
  g.zAcc = -2.79396772385e-09;
  return g;
}
