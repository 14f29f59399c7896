/*
 * Turns field values and ephemeris records into complete RTCM 3 frames. The message builders
 * append their fields in transmission order to a BitWriter, then pass its bytes to frame, which
 * adds the header and the CRC. Physical values go through scaled first, to become whole multiples
 * of a field's step. Nothing is range checked: a value too large for its field loses its high
 * bits. Field order and widths are the message format, so a change to one field shifts the rest.
 */
#include "support/Rtcm3TestEncoder.h"

#include <cmath>

#include "decoders/common/crc24q.h"

namespace {

// GPS angles are sent in semicircles. The record values are divided by this constant times a power
// of two, which converts from radians and scales in one step.
const double kGpsPi = 3.1415926535898;

// Collects fields bit by bit, first bit in the top of byte 0. A last byte that is partly used
// keeps zeros in its low bits, which pads the payload.
class BitWriter {
 public:
  void put(std::uint64_t value, unsigned bits) {
    for (unsigned i = bits; i-- > 0;) {
      if (bitCount_ % 8 == 0) bytes_.append('\0');
      // A shift by 64 or more is undefined, so positions from 64 up are written as zeros. The
      // 97-bit zero run at the end of message 1020 relies on this.
      if (i < 64 && ((value >> i) & 1u)) bytes_[bytes_.size() - 1] |= char(0x80 >> (bitCount_ % 8));
      ++bitCount_;
    }
  }
  void putSigned(std::int64_t value, unsigned bits) {
    // For 64 bits the mask is 0 - 1, all ones, because shifting 1 by 64 would be undefined. In 14
    // bits, -1 becomes 0x3FFF.
    put(static_cast<std::uint64_t>(value) & ((bits == 64 ? 0 : std::uint64_t(1) << bits) - 1),
        bits);
  }
  void putSignMagnitude(std::int64_t value, unsigned bits) {
    // The sign takes one of the bits: -5 in 5 bits is 1 followed by 0101. Two's complement would
    // give 11011.
    put(value < 0 ? 1 : 0, 1);
    put(static_cast<std::uint64_t>(value < 0 ? -value : value), bits - 1);
  }
  QByteArray bytes() const { return bytes_; }

 private:
  QByteArray bytes_;
  std::size_t bitCount_ = 0;
};

std::int64_t scaled(double value, double unit) {
  // Rounds to the nearest step, halves away from zero: 45 dB-Hz in steps of 0.25 gives 180.
  return static_cast<std::int64_t>(std::llround(value / unit));
}

QByteArray observations(int type, bool glonass, std::uint32_t epochTime, bool synchronous,
                        const std::vector<Rtcm3TestEncoder::Satellite>& sats, int stationId) {
  const bool withAmbiguity = type == 1002 || type == 1004 || type == 1010 || type == 1012;
  const bool withL2 = type == 1003 || type == 1004 || type == 1011 || type == 1012;
  const bool withL2Cnr = type == 1004 || type == 1012;
  BitWriter w;
  w.put(type, 12);
  w.put(stationId, 12);
  // The GPS header comes to 12+12+30+1+5+4 = 64 bits, the GLONASS one to 61, as its time of day
  // needs fewer bits than a time of week.
  w.put(epochTime, glonass ? 27 : 30);
  w.put(synchronous ? 1 : 0, 1);
  // Five bits hold at most 31 satellites; 32 would be sent as 0 although the loop still writes
  // them.
  w.put(sats.size(), 5);
  w.put(0, 4);
  for (const auto& s : sats) {
    w.put(s.id, 6);
    w.put(s.l1Code, 1);
    if (glonass) w.put(s.channel, 5);
    w.put(s.l1Range, glonass ? 25 : 24);
    w.putSigned(s.l1Phase, 20);
    w.put(s.l1Lock, 7);
    if (withAmbiguity) {
      w.put(s.ambiguity, glonass ? 7 : 8);
      w.put(s.l1Cnr, 8);
    }
    if (withL2) {
      w.put(s.l2Code, 2);
      w.putSigned(s.l2Difference, 14);
      w.putSigned(s.l2Phase, 20);
      w.put(s.l2Lock, 7);
    }
    if (withL2Cnr) w.put(s.l2Cnr, 8);
  }
  return Rtcm3TestEncoder::frame(w.bytes());
}

}  // namespace

Rtcm3TestEncoder::Satellite Rtcm3TestEncoder::satelliteFromMeasurements(
    int id, double c1, double l1Cycles, double wavelength1, double p2, double l2Cycles,
    double wavelength2, double s1, double s2, bool glonass) {
  Satellite s;
  s.id = id;
  const double unit = glonass ? 599584.916 : 299792.458;
  // With GPS and c1 = 20000000 m this is 66, which leaves 213697.772 m, sent as 10684889 steps of
  // 0.02 m. The remainder stays below one unit and so fits the 24-bit field, or 25 bits for the
  // doubled GLONASS unit.
  s.ambiguity = static_cast<int>(std::floor(c1 / unit));
  const double rest = c1 - s.ambiguity * unit;
  s.l1Range = static_cast<std::uint32_t>(scaled(rest, 0.02));
  // The range as a receiver rebuilds it from the rounded fields. Phase and L2 are sent relative to
  // it; using c1 instead would add its rounding error to them.
  const double range = s.l1Range * 0.02 + s.ambiguity * unit;
  // The 20-bit field spans about 262 m either way, so the phase in metres has to lie that close to
  // the pseudorange.
  s.l1Phase = static_cast<std::int32_t>(scaled(l1Cycles * wavelength1 - range, 0.0005));
  s.l2Code = 1;
  s.l2Difference = static_cast<std::int32_t>(scaled(p2 - range, 0.02));
  s.l2Phase = static_cast<std::int32_t>(scaled(l2Cycles * wavelength2 - range, 0.0005));
  s.l1Cnr = static_cast<int>(scaled(s1, 0.25));
  s.l2Cnr = static_cast<int>(scaled(s2, 0.25));
  s.l1Lock = 127;
  s.l2Lock = 127;
  return s;
}

QByteArray Rtcm3TestEncoder::frame(const QByteArray& payload) {
  QByteArray f;
  f.append(char(0xD3));
  // The length has 10 bits, so a payload may have up to 1023 bytes: 300 is sent as 0x01 0x2C.
  f.append(char((payload.size() >> 8) & 0x03));
  f.append(char(payload.size() & 0xFF));
  f.append(payload);
  // The CRC covers preamble, length and payload, so it has to be computed before its own bytes are
  // appended.
  const unsigned int crc =
      crc24q(reinterpret_cast<const unsigned char*>(f.constData()), static_cast<size_t>(f.size()));
  f.append(char((crc >> 16) & 0xFF));
  f.append(char((crc >> 8) & 0xFF));
  f.append(char(crc & 0xFF));
  return f;
}

QByteArray Rtcm3TestEncoder::gpsObservations(int type, std::uint32_t epochTime, bool sync,
                                             const std::vector<Satellite>& sats, int stationId) {
  return observations(type, false, epochTime, sync, sats, stationId);
}

QByteArray Rtcm3TestEncoder::glonassObservations(int type, std::uint32_t epochTime, bool sync,
                                                 const std::vector<Satellite>& sats,
                                                 int stationId) {
  return observations(type, true, epochTime, sync, sats, stationId);
}

QByteArray Rtcm3TestEncoder::referencePoint(double x, double y, double z, double height,
                                            int stationId) {
  // A height of 0 still yields message 1006. Its 16 bits at 0.1 mm reach 6.5535 m.
  const bool withHeight = height >= 0;
  BitWriter w;
  w.put(withHeight ? 1006 : 1005, 12);
  w.put(stationId, 12);
  w.put(0, 6);   // ITRF realisation year
  w.put(0x3, 4); // GPS, GLONASS, Galileo, reference station indicators
  w.putSigned(scaled(x, 0.0001), 38);
  w.put(0, 2);
  w.putSigned(scaled(y, 0.0001), 38);
  w.put(0, 2);
  w.putSigned(scaled(z, 0.0001), 38);
  if (withHeight) w.put(static_cast<std::uint64_t>(scaled(height, 0.0001)), 16);
  return frame(w.bytes());
}

QByteArray Rtcm3TestEncoder::antennaDescriptor(int type, const QByteArray& descriptor,
                                               const QByteArray& serial, int stationId) {
  BitWriter w;
  w.put(type, 12);
  w.put(stationId, 12);
  w.put(descriptor.size(), 8);
  for (char c : descriptor) w.put(static_cast<unsigned char>(c), 8);
  w.put(0, 8);  // setup ID
  if (type != 1007) {
    w.put(serial.size(), 8);
    for (char c : serial) w.put(static_cast<unsigned char>(c), 8);
  }
  if (type == 1033) {
    w.put(0, 8);  // receiver type
    w.put(0, 8);  // firmware
    w.put(0, 8);  // receiver serial
  }
  return frame(w.bytes());
}

QByteArray Rtcm3TestEncoder::gpsEphemeris(const gpsephemeris& e) {
  const double p43 = std::ldexp(1.0, -43), p31 = std::ldexp(1.0, -31);
  const double p29 = std::ldexp(1.0, -29), p5 = std::ldexp(1.0, -5);
  BitWriter w;
  w.put(1019, 12);
  // Moves numbers from 120 up into the 6-bit field: 120 becomes 40 and 143 becomes 63.
  w.put(e.prn >= 120 ? e.prn - 80 : e.prn, 6);
  w.put(static_cast<unsigned>(e.gpsWeek) % 1024, 10);
  w.put(e.uraIndex, 4);
  w.put(((e.flags & GPSEPHF_L2PCODE) ? 1 : 0) | ((e.flags & GPSEPHF_L2CACODE) ? 2 : 0), 2);
  w.putSigned(scaled(e.IDOT, kGpsPi * p43), 14);
  w.put(e.IODE, 8);
  // Sent in units of 16 s, so 7200 becomes 450; a time that is no multiple of 16 is cut down to
  // one.
  w.put(e.TOC / 16, 16);
  w.putSigned(scaled(e.af2, std::ldexp(1.0, -55)), 8);
  w.putSigned(scaled(e.af1, p43), 16);
  w.putSigned(scaled(e.af0, p31), 22);
  w.put(e.IODC, 10);
  w.putSigned(scaled(e.Crs, p5), 16);
  w.putSigned(scaled(e.deltaN, kGpsPi * p43), 16);
  w.putSigned(scaled(e.M0, kGpsPi * p31), 32);
  w.putSigned(scaled(e.Cuc, p29), 16);
  w.put(static_cast<std::uint64_t>(scaled(e.e, std::ldexp(1.0, -33))), 32);
  w.putSigned(scaled(e.Cus, p29), 16);
  w.put(static_cast<std::uint64_t>(scaled(e.sqrtA, std::ldexp(1.0, -19))), 32);
  w.put(e.TOE / 16, 16);
  w.putSigned(scaled(e.Cic, p29), 16);
  w.putSigned(scaled(e.OMEGA0, kGpsPi * p31), 32);
  w.putSigned(scaled(e.Cis, p29), 16);
  w.putSigned(scaled(e.i0, kGpsPi * p31), 32);
  w.putSigned(scaled(e.Crc, p5), 16);
  w.putSigned(scaled(e.omega, kGpsPi * p31), 32);
  w.putSigned(scaled(e.OMEGADOT, kGpsPi * p43), 24);
  w.putSigned(scaled(e.TGD, p31), 8);
  w.put(e.svHealth, 6);
  w.put((e.flags & GPSEPHF_L2PCODEDATA) ? 1 : 0, 1);
  w.put(0, 1);  // fit interval
  // The fields add up to 488 bits, exactly 61 bytes without padding.
  return frame(w.bytes());
}

QByteArray Rtcm3TestEncoder::glonassEphemeris(const glonassephemeris& e) {
  BitWriter w;
  w.put(1020, 12);
  w.put(e.slotNumber, 6);
  // Shifts the signed channel to a non-negative value: -7 is sent as 0 and 6 as 13.
  w.put(e.frequencyNumber + 7, 5);
  w.put((e.flags & GLOEPHF_ALMANACHEALTHY) ? 1 : 0, 1);
  w.put((e.flags & GLOEPHF_ALMANACHEALTHOK) ? 1 : 0, 1);
  w.put(((e.flags & GLOEPHF_P10TRUE) ? 1 : 0) | ((e.flags & GLOEPHF_P11TRUE) ? 2 : 0), 2);
  // Time of day as hours, minutes and a half-minute bit: 3690 s gives 1, 1 and 1.
  w.put(e.tk / 3600, 5);
  w.put((e.tk % 3600) / 60, 6);
  w.put((e.tk % 60) >= 30 ? 1 : 0, 1);
  w.put((e.flags & GLOEPHF_UNHEALTHY) ? 1 : 0, 1);
  w.put((e.flags & GLOEPHF_P2TRUE) ? 1 : 0, 1);
  w.put(e.tb / 900, 7);
  // Divides by the step 2^exponent and sends sign and magnitude, since GLONASS words do not use
  // two's complement.
  const auto sm = [&w](double value, int exponent, unsigned bits) {
    w.putSignMagnitude(scaled(value, std::ldexp(1.0, exponent)), bits);
  };
  sm(e.xVel, -20, 24);
  sm(e.xPos, -11, 27);
  sm(e.xAcc, -30, 5);
  sm(e.yVel, -20, 24);
  sm(e.yPos, -11, 27);
  sm(e.yAcc, -30, 5);
  sm(e.zVel, -20, 24);
  sm(e.zPos, -11, 27);
  sm(e.zAcc, -30, 5);
  w.put((e.flags & GLOEPHF_P3TRUE) ? 1 : 0, 1);
  sm(e.gamma, -40, 11);
  w.put(0, 3);
  sm(e.tau, -30, 22);
  w.put(0, 5);
  w.put(e.E, 5);
  // P4, F_T, N_T, M, additional data, N^A, tau_c, N_4, tau_GPS, l_n, reserved
  w.put(0, 1 + 4 + 11 + 2 + 1 + 11 + 32 + 5 + 22 + 1 + 7);
  // With the trailing zero run the message has 360 bits, exactly 45 bytes.
  return frame(w.bytes());
}
