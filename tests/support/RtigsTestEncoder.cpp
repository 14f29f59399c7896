/*
 * Builds RTIGS records as a 12-byte header followed by a bit-packed body. observationRecord
 * appends one fixed-size block per satellite, while ephemerisRecord writes into a zeroed block at
 * fixed bit offsets; both finish by calling header. The bit helpers write into a buffer that
 * already has its full size, so each caller allocates it first. Record number and length can be
 * overridden separately from the body, so header and body need not agree.
 */
#include "support/RtigsTestEncoder.h"

#include <cmath>
#include <cstring>

namespace RtigsTestEncoder {

namespace {

const double kPi = 3.141592653589793;

// Writes the low n bits of value at bit offset start, first bit the most
// significant of byte 0.
void putBits(QByteArray& bytes, std::size_t start, unsigned n, std::uint64_t value) {
  // Sets and clears bits, so earlier content of the field is replaced and its neighbours are kept.
  // The unsigned casts avoid sign extension where char is signed.
  for (unsigned k = 0; k < n; ++k) {
    const std::size_t bit = start + k;
    const bool one = (value >> (n - 1 - k)) & 1u;
    char& byte = bytes[static_cast<qsizetype>(bit / 8)];
    const unsigned char mask = static_cast<unsigned char>(0x80u >> (bit % 8));
    byte = static_cast<char>(one ? (static_cast<unsigned char>(byte) | mask)
                                 : (static_cast<unsigned char>(byte) & ~mask));
  }
}

void putSigned(QByteArray& bytes, std::size_t start, unsigned n, double value, double scale) {
  const std::int64_t raw = std::llround(value / scale);
  // Keeps the low n bits of the two's complement value, so -1 in 8 bits is 0xFF. The shift
  // requires n below 64.
  putBits(bytes, start, n, static_cast<std::uint64_t>(raw) & ((std::uint64_t(1) << n) - 1));
}

void putUnsigned(QByteArray& bytes, std::size_t start, unsigned n, double value, double scale) {
  putBits(bytes, start, n, static_cast<std::uint64_t>(std::llround(value / scale)));
}

// Sign bit then magnitude.
void putSignMagnitude(QByteArray& bytes, std::size_t start, unsigned n, std::int64_t value) {
  putBits(bytes, start, 1, value < 0 ? 1 : 0);
  putBits(bytes, start + 1, n - 1, static_cast<std::uint64_t>(value < 0 ? -value : value));
}

QByteArray codePhaseBlock(std::int64_t codeMm, std::int64_t phase) {
  // 18 + 22 bits fill the 5 bytes exactly. After the sign bits, the code magnitude has 17 bits, up
  // to 131071 mm, and the phase magnitude 21 bits.
  QByteArray block(5, '\0');
  putSignMagnitude(block, 0, 18, codeMm);
  putSignMagnitude(block, 18, 22, phase);
  return block;
}

struct Resolution {
  const char* name;
  double step;
};

// Steps in the units of the gpsephemeris fields. Angles carry the factor pi because they are held
// in radians but sent in semicircles.
const Resolution kResolutions[] = {
    {"TGD", std::ldexp(1.0, -31)},       {"af2", std::ldexp(1.0, -55)},
    {"af1", std::ldexp(1.0, -43)},       {"af0", std::ldexp(1.0, -31)},
    {"Crs", std::ldexp(1.0, -5)},        {"deltaN", kPi * std::ldexp(1.0, -43)},
    {"M0", kPi * std::ldexp(1.0, -31)},  {"Cuc", std::ldexp(1.0, -29)},
    {"e", std::ldexp(1.0, -33)},         {"Cus", std::ldexp(1.0, -29)},
    {"sqrtA", std::ldexp(1.0, -19)},     {"Cic", std::ldexp(1.0, -29)},
    {"OMEGA0", kPi * std::ldexp(1.0, -31)}, {"Cis", std::ldexp(1.0, -29)},
    {"i0", kPi * std::ldexp(1.0, -31)},  {"Crc", std::ldexp(1.0, -5)},
    {"omega", kPi * std::ldexp(1.0, -31)}, {"OMEGADOT", kPi * std::ldexp(1.0, -43)},
    {"IDOT", kPi * std::ldexp(1.0, -43)},
};

}  // namespace

// Finds the quantisation step by exact, case-sensitive name. An unknown name gives 0, which must
// not reach putSigned or putUnsigned as a scale, since they divide by it.
double ephemerisResolution(const char* field) {
  for (const Resolution& r : kResolutions) {
    if (std::strcmp(r.name, field) == 0) return r.step;
  }
  return 0;
}

QByteArray header(unsigned recordId, std::uint32_t gpsTime, int length, int byte11,
                  unsigned station) {
  // The fields leave byte 10 at zero: the length ends at bit 79 and byte11 starts at bit 88.
  QByteArray h(12, '\0');
  putBits(h, 0, 16, recordId);
  putBits(h, 16, 16, station);
  putBits(h, 32, 32, gpsTime);
  putBits(h, 64, 16, static_cast<std::uint64_t>(length));
  putBits(h, 88, 8, static_cast<std::uint64_t>(byte11));
  return h;
}

QByteArray observationRecord(std::uint32_t gpsTime, const QList<Satellite>& satellites, int count,
                             int length) {
  QByteArray body;
  for (const Satellite& s : satellites) {
    QByteArray block(3, '\0');
    putBits(block, 0, 8, static_cast<std::uint64_t>(s.prn));
    putBits(block, 8, 16, static_cast<std::uint64_t>(s.issueOfData));
    QByteArray ca(5, '\0');
    // Four flag bits and a 36-bit range fill the 5 bytes. In millimetres, 36 bits reach about
    // 68719 km.
    putBits(ca, 0, 1, s.caValid);
    putBits(ca, 1, 1, s.unusedFlag);
    putBits(ca, 2, 1, s.rolloverL2);
    putBits(ca, 3, 1, s.rolloverL1);
    putBits(ca, 4, 36, s.rangeMm);
    block += ca;
    block += char(s.snrCA);
    // L2 goes before L1. A block has 3+5+1+5+1+5+1 = 21 bytes, so a record with 3 satellites is 12
    // + 63 = 75 bytes long.
    block += codePhaseBlock(s.codeL2Mm, s.phaseL2);
    block += char(s.snrL2);
    block += codePhaseBlock(s.codeL1Mm, s.phaseL1);
    block += char(s.snrL1);
    body += block;
  }
  // A negative count or length means take it from the body. Other values go into the header as
  // they are and leave the body unchanged.
  const int n = count < 0 ? static_cast<int>(satellites.size()) : count;
  const int len = length < 0 ? static_cast<int>(12 + body.size()) : length;
  return header(200, gpsTime, len, n) + body;
}

QByteArray ephemerisRecord(std::uint32_t gpsTime, const gpsephemeris& eph, int week10, int health6,
                           int prn, int length) {
  QByteArray sf(72, '\0');
  // The 576 bits hold three parts of 192 bits, one per subframe, with these offsets for the second
  // and third. Bits not written below stay zero.
  const std::size_t s2 = 192, s3 = 384;
  const double sc = 1.0 / kPi;  // radians to semicircles

  // Week and health come from the arguments, not from eph; putBits keeps the low 10 bits of the
  // week.
  putBits(sf, 0, 10, static_cast<std::uint64_t>(week10));
  const unsigned codes = ((eph.flags & GPSEPHF_L2PCODE) ? 1u : 0u) |
                         ((eph.flags & GPSEPHF_L2CACODE) ? 2u : 0u);
  putBits(sf, 10, 2, codes);
  putBits(sf, 12, 4, static_cast<std::uint64_t>(eph.uraIndex));
  putBits(sf, 16, 6, static_cast<std::uint64_t>(health6));
  // The 10-bit IODC is split: 0x2A5 puts 2 here and 0xA5 at bit 120.
  putBits(sf, 22, 2, static_cast<std::uint64_t>(eph.IODC >> 8));
  putBits(sf, 24, 1, (eph.flags & GPSEPHF_L2PCODEDATA) ? 1 : 0);
  putSigned(sf, 112, 8, eph.TGD, ephemerisResolution("TGD"));
  putBits(sf, 120, 8, static_cast<std::uint64_t>(eph.IODC & 0xFF));
  putBits(sf, 128, 16, static_cast<std::uint64_t>(eph.TOC / 16));
  putSigned(sf, 144, 8, eph.af2, ephemerisResolution("af2"));
  putSigned(sf, 152, 16, eph.af1, ephemerisResolution("af1"));
  putSigned(sf, 168, 22, eph.af0, ephemerisResolution("af0"));

  putBits(sf, s2 + 0, 8, static_cast<std::uint64_t>(eph.IODE));  // issue of data of subframe 2
  putSigned(sf, s2 + 8, 16, eph.Crs, ephemerisResolution("Crs"));
  // The angle is turned into semicircles first, so the scale is the bare power of two.
  // ephemerisResolution includes pi and would convert a second time here.
  putSigned(sf, s2 + 24, 16, eph.deltaN * sc, std::ldexp(1.0, -43));
  putSigned(sf, s2 + 40, 32, eph.M0 * sc, std::ldexp(1.0, -31));
  putSigned(sf, s2 + 72, 16, eph.Cuc, ephemerisResolution("Cuc"));
  putUnsigned(sf, s2 + 88, 32, eph.e, ephemerisResolution("e"));
  putSigned(sf, s2 + 120, 16, eph.Cus, ephemerisResolution("Cus"));
  putUnsigned(sf, s2 + 136, 32, eph.sqrtA, ephemerisResolution("sqrtA"));
  putBits(sf, s2 + 168, 16, static_cast<std::uint64_t>(eph.TOE / 16));

  putSigned(sf, s3 + 0, 16, eph.Cic, ephemerisResolution("Cic"));
  putSigned(sf, s3 + 16, 32, eph.OMEGA0 * sc, std::ldexp(1.0, -31));
  putSigned(sf, s3 + 48, 16, eph.Cis, ephemerisResolution("Cis"));
  putSigned(sf, s3 + 64, 32, eph.i0 * sc, std::ldexp(1.0, -31));
  putSigned(sf, s3 + 96, 16, eph.Crc, ephemerisResolution("Crc"));
  putSigned(sf, s3 + 112, 32, eph.omega * sc, std::ldexp(1.0, -31));
  putSigned(sf, s3 + 144, 24, eph.OMEGADOT * sc, std::ldexp(1.0, -43));
  // The same IODE as at the start of the second part, so the two parts can be matched as one data
  // set.
  putBits(sf, s3 + 168, 8, static_cast<std::uint64_t>(eph.IODE));
  putSigned(sf, s3 + 176, 14, eph.IDOT * sc, std::ldexp(1.0, -43));

  const int p = prn < 0 ? eph.prn : prn;
  // 84 is the 12-byte header plus the 72 bytes of sf.
  const int len = length < 0 ? 84 : length;
  return header(300, gpsTime, len, p) + sf;
}

}  // namespace RtigsTestEncoder
