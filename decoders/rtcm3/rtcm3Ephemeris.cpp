/*
 * Turns the bit fields of a GPS or GLONASS broadcast ephemeris message into scaled values. The
 * fields have no markers, so the order and width of the reads are the message layout, and one read
 * moved or resized shifts all that follow. Both decoders fill a local record and copy it out after
 * the overrun test, so a short message leaves the caller's record as it was.
 */
#include "decoders/rtcm3/rtcm3Ephemeris.h"

#include "core/gnssConstants.h"
#include "core/gpsTime.h"

bool decodeRtcm3GpsEphemeris(BitReader& r, gpsephemeris& out) {
  gpsephemeris eph;
  eph.prn = static_cast<int>(r.getBits(6));
  // Ids from 40 up are SBAS satellites: 40 becomes PRN 120 and 63 becomes 143.
  if (eph.prn >= 40) eph.prn += 80;
  const int week10 = static_cast<int>(r.getBits(10));
  eph.uraIndex = static_cast<int>(r.getBits(4));
  const unsigned codeOnL2 = static_cast<unsigned>(r.getBits(2));
  if (codeOnL2 & 1) eph.flags |= GPSEPHF_L2PCODE;
  if (codeOnL2 & 2) eph.flags |= GPSEPHF_L2CACODE;
  eph.IDOT = r.getSignedBits(14) * kDF079GpsIdot;
  eph.IODE = static_cast<int>(r.getBits(8));
  eph.TOC = static_cast<int>(r.getBits(16)) * kDF081GpsToc;
  eph.af2 = r.getSignedBits(8) * kDF082GpsAf2;
  eph.af1 = r.getSignedBits(16) * kDF083GpsAf1;
  eph.af0 = r.getSignedBits(22) * kDF084GpsAf0;
  eph.IODC = static_cast<int>(r.getBits(10));
  eph.Crs = r.getSignedBits(16) * kDF086GpsCrs;
  eph.deltaN = r.getSignedBits(16) * kDF087GpsDeltaN;
  eph.M0 = r.getSignedBits(32) * kDF088GpsM0;
  eph.Cuc = r.getSignedBits(16) * kDF089GpsCuc;
  // Eccentricity and the root of the semi-major axis cannot be negative and use all 32 bits, so a
  // signed read would spoil values with the top bit set.
  eph.e = r.getBits(32) * kDF090GpsEccentricity;
  eph.Cus = r.getSignedBits(16) * kDF091GpsCus;
  eph.sqrtA = r.getBits(32) * kDF092GpsSqrtA;
  eph.TOE = static_cast<int>(r.getBits(16)) * kDF093GpsToe;
  eph.Cic = r.getSignedBits(16) * kDF094GpsCic;
  eph.OMEGA0 = r.getSignedBits(32) * kDF095GpsOmega0;
  eph.Cis = r.getSignedBits(16) * kDF096GpsCis;
  eph.i0 = r.getSignedBits(32) * kDF097GpsI0;
  eph.Crc = r.getSignedBits(16) * kDF098GpsCrc;
  eph.omega = r.getSignedBits(32) * kDF099GpsOmega;
  eph.OMEGADOT = r.getSignedBits(24) * kDF100GpsOmegaDot;
  eph.TGD = r.getSignedBits(8) * kDF101GpsTgd;
  eph.svHealth = static_cast<int>(r.getBits(6));
  if (r.getBits(1)) eph.flags |= GPSEPHF_L2PCODEDATA;
  // The reads above take 475 bits after the message type; a payload with fewer is refused here.
  if (r.overrun()) return false;
  // Adding 1024 is wrong since the rollover of April 2019.
  eph.gpsWeek = fullWeekFrom10Bit(week10);
  out = eph;
  return true;
}

namespace {
// The top bit is the sign and the rest the magnitude, unlike the two's complement of the GPS
// message: 10011 in 5 bits is -3, where two's complement would give -13.
double signMagnitude(BitReader& r, unsigned bits, double resolution) {
  return static_cast<double>(r.getSignMagnitudeBits(bits)) * resolution;
}
}  // namespace

bool decodeRtcm3GlonassEphemeris(BitReader& r, int gpsWeek, int gpsSeconds,
                                 glonassephemeris& out) {
  glonassephemeris eph;
  eph.flags = GLOEPHF_PAVAILABLE;
  eph.slotNumber = static_cast<int>(r.getBits(6));
  // The field is unsigned; taking off the offset yields the negative channel numbers.
  eph.frequencyNumber = static_cast<int>(r.getBits(5)) - kDF040GlonassChannelOffset;
  if (r.getBits(1)) eph.flags |= GLOEPHF_ALMANACHEALTHY;
  if (r.getBits(1)) eph.flags |= GLOEPHF_ALMANACHEALTHOK;
  const unsigned p1 = static_cast<unsigned>(r.getBits(2));
  if (p1 & 1) eph.flags |= GLOEPHF_P10TRUE;
  if (p1 & 2) eph.flags |= GLOEPHF_P11TRUE;
  // The time arrives as hours, minutes and a half-minute bit, each weighted and added up.
  eph.tk = static_cast<int>(r.getBits(5)) * kDF107GlonassTkHour;
  eph.tk += static_cast<int>(r.getBits(6)) * kDF107GlonassTkMinute;
  eph.tk += static_cast<int>(r.getBits(1)) * kDF107GlonassTkHalfMinute;
  if (r.getBits(1)) eph.flags |= GLOEPHF_UNHEALTHY;
  if (r.getBits(1)) eph.flags |= GLOEPHF_P2TRUE;
  eph.tb = static_cast<int>(r.getBits(7)) * kDF110GlonassTb;
  eph.xVel = signMagnitude(r, 24, kDF111GlonassVelocity);
  eph.xPos = signMagnitude(r, 27, kDF112GlonassPosition);
  eph.xAcc = signMagnitude(r, 5, kDF113GlonassAcceleration);
  eph.yVel = signMagnitude(r, 24, kDF111GlonassVelocity);
  eph.yPos = signMagnitude(r, 27, kDF112GlonassPosition);
  eph.yAcc = signMagnitude(r, 5, kDF113GlonassAcceleration);
  eph.zVel = signMagnitude(r, 24, kDF111GlonassVelocity);
  eph.zPos = signMagnitude(r, 27, kDF112GlonassPosition);
  eph.zAcc = signMagnitude(r, 5, kDF113GlonassAcceleration);
  if (r.getBits(1)) eph.flags |= GLOEPHF_P3TRUE;
  eph.gamma = signMagnitude(r, 11, kDF121GlonassGamma);
  // These bits are not kept, but must be passed over so that tau is read at its own place.
  r.skip(3);
  eph.tau = signMagnitude(r, 22, kDF124GlonassTau);
  r.skip(5);
  eph.E = static_cast<int>(r.getBits(5));
  // Fields after E are not read, so a message that ends right behind it is still accepted.
  if (r.overrun()) return false;
  // The message gives times within a day only, so week and time of week come from the caller.
  eph.gpsWeek = gpsWeek;
  eph.gpsTow = gpsSeconds;
  out = eph;
  return true;
}
