#include "decoders/rtcm3/rtcm3Ephemeris.h"

#include <cmath>

#include "core/gnssConstants.h"
#include "core/gpsTime.h"

namespace {
double p2(int exponent) { return std::ldexp(1.0, exponent); }
}  // namespace

bool decodeRtcm3GpsEphemeris(BitReader& r, gpsephemeris& out) {
  gpsephemeris eph;
  eph.prn = static_cast<int>(r.getBits(6));
  if (eph.prn >= 40) eph.prn += 80;
  const int week10 = static_cast<int>(r.getBits(10));
  eph.uraIndex = static_cast<int>(r.getBits(4));
  const unsigned codeOnL2 = static_cast<unsigned>(r.getBits(2));
  if (codeOnL2 & 1) eph.flags |= GPSEPHF_L2PCODE;
  if (codeOnL2 & 2) eph.flags |= GPSEPHF_L2CACODE;
  eph.IDOT = r.getSignedBits(14) * kGpsPi * p2(-43);
  eph.IODE = static_cast<int>(r.getBits(8));
  eph.TOC = static_cast<int>(r.getBits(16)) * 16;
  eph.af2 = r.getSignedBits(8) * p2(-55);
  eph.af1 = r.getSignedBits(16) * p2(-43);
  eph.af0 = r.getSignedBits(22) * p2(-31);
  eph.IODC = static_cast<int>(r.getBits(10));
  eph.Crs = r.getSignedBits(16) * p2(-5);
  eph.deltaN = r.getSignedBits(16) * kGpsPi * p2(-43);
  eph.M0 = r.getSignedBits(32) * kGpsPi * p2(-31);
  eph.Cuc = r.getSignedBits(16) * p2(-29);
  eph.e = r.getBits(32) * p2(-33);
  eph.Cus = r.getSignedBits(16) * p2(-29);
  eph.sqrtA = r.getBits(32) * p2(-19);
  eph.TOE = static_cast<int>(r.getBits(16)) * 16;
  eph.Cic = r.getSignedBits(16) * p2(-29);
  eph.OMEGA0 = r.getSignedBits(32) * kGpsPi * p2(-31);
  eph.Cis = r.getSignedBits(16) * p2(-29);
  eph.i0 = r.getSignedBits(32) * kGpsPi * p2(-31);
  eph.Crc = r.getSignedBits(16) * p2(-5);
  eph.omega = r.getSignedBits(32) * kGpsPi * p2(-31);
  eph.OMEGADOT = r.getSignedBits(24) * kGpsPi * p2(-43);
  eph.TGD = r.getSignedBits(8) * p2(-31);
  eph.svHealth = static_cast<int>(r.getBits(6));
  if (r.getBits(1)) eph.flags |= GPSEPHF_L2PCODEDATA;
  if (r.overrun()) return false;
  // Adding 1024 is wrong since the rollover of April 2019.
  eph.gpsWeek = fullWeekFrom10Bit(week10);
  out = eph;
  return true;
}

namespace {
double signMagnitude(BitReader& r, unsigned bits, int exponent) {
  return static_cast<double>(r.getSignMagnitudeBits(bits)) * p2(exponent);
}
}  // namespace

bool decodeRtcm3GlonassEphemeris(BitReader& r, int gpsWeek, int gpsSeconds,
                                 glonassephemeris& out) {
  glonassephemeris eph;
  eph.flags = GLOEPHF_PAVAILABLE;
  eph.slotNumber = static_cast<int>(r.getBits(6));
  eph.frequencyNumber = static_cast<int>(r.getBits(5)) - 7;
  if (r.getBits(1)) eph.flags |= GLOEPHF_ALMANACHEALTHY;
  if (r.getBits(1)) eph.flags |= GLOEPHF_ALMANACHEALTHOK;
  const unsigned p1 = static_cast<unsigned>(r.getBits(2));
  if (p1 & 1) eph.flags |= GLOEPHF_P10TRUE;
  if (p1 & 2) eph.flags |= GLOEPHF_P11TRUE;
  eph.tk = static_cast<int>(r.getBits(5)) * 3600;
  eph.tk += static_cast<int>(r.getBits(6)) * 60;
  eph.tk += static_cast<int>(r.getBits(1)) * 30;
  if (r.getBits(1)) eph.flags |= GLOEPHF_UNHEALTHY;
  if (r.getBits(1)) eph.flags |= GLOEPHF_P2TRUE;
  eph.tb = static_cast<int>(r.getBits(7)) * 900;
  eph.xVel = signMagnitude(r, 24, -20);
  eph.xPos = signMagnitude(r, 27, -11);
  eph.xAcc = signMagnitude(r, 5, -30);
  eph.yVel = signMagnitude(r, 24, -20);
  eph.yPos = signMagnitude(r, 27, -11);
  eph.yAcc = signMagnitude(r, 5, -30);
  eph.zVel = signMagnitude(r, 24, -20);
  eph.zPos = signMagnitude(r, 27, -11);
  eph.zAcc = signMagnitude(r, 5, -30);
  if (r.getBits(1)) eph.flags |= GLOEPHF_P3TRUE;
  eph.gamma = signMagnitude(r, 11, -40);
  r.skip(3);
  eph.tau = signMagnitude(r, 22, -30);
  r.skip(5);
  eph.E = static_cast<int>(r.getBits(5));
  if (r.overrun()) return false;
  eph.gpsWeek = gpsWeek;
  eph.gpsTow = gpsSeconds;
  out = eph;
  return true;
}
