/*
 * Unpacks binary observation and ephemeris records. An observation record fills the satellite
 * slots from the front, and the returned number says how many of them are valid until the next
 * such record clears them. An ephemeris record is first stored as raw subframe bytes under its
 * PRN, and a second call converts that block into scaled values. The header gives the id at byte
 * 0, GPS seconds at byte 4, the byte count at byte 8 and the satellite count or PRN at byte 11.
 */
#include "decoders/rtigs/RTIGSTransform.h"

#include <QtEndian>
#include <cmath>

#include "core/gnssConstants.h"
#include "core/gpsTime.h"
#include "decoders/common/BitReader.h"
#include "core/gpsephemeris.h"

namespace {

// Subframe 1 is taken to start this long before the record's time stamp.
const std::int64_t kSubframe1Delay = 18;

// Factors of the L2 - L1 code difference in the phases.
constexpr double kF1Squared = kGpsL1Frequency * kGpsL1Frequency;
constexpr double kF2Squared = kGpsL2Frequency * kGpsL2Frequency;
// The ionosphere delays code and advances phase by the same amount, so the phase range is the C/A
// range less both effects. With d2 the L2 - L1 code difference, the L1 delay is d2 * f2² / (f1² -
// f2²) and the L2 delay d2 * f1² / (f1² - f2²). L2 subtracts their sum, about 4.09 * d2; L1
// subtracts its own delay twice, about 3.09 * d2.
constexpr double kL2CodeFactor = (kF1Squared + kF2Squared) / (kF1Squared - kF2Squared);
constexpr double kL1CodeFactor = 2 * kF2Squared / (kF1Squared - kF2Squared);
// Added to the phase term when the receiver flags a roll-over of its 21-bit field.
const double kPhaseRollover = 41.94302;
const double kPhaseUnit = 0.00002;

std::uint64_t unsignedField(const unsigned char* sf, std::size_t bit, unsigned n) {
  return extractBits(sf, RTIGSTransform::subframeBytes, bit, n);
}

// A double holds each 32-bit integer exactly, so nothing is lost before scaling.
double signedField(const unsigned char* sf, std::size_t bit, unsigned n) {
  BitReader reader(sf, RTIGSTransform::subframeBytes, bit);
  return static_cast<double>(reader.getSignedBits(n));
}

}  // namespace

RTIGSTransform::RTIGSTransform() {
  // A PRN whose record has not arrived thus converts to an ephemeris with prn 0.
  for (auto& block : ephBlocks) block.fill(0);
}

unsigned RTIGSTransform::recordId(const unsigned char* record) {
  return qFromBigEndian<quint16>(record);
}

unsigned RTIGSTransform::recordLength(const unsigned char* record) {
  return qFromBigEndian<quint16>(record + 8);
}

std::uint32_t RTIGSTransform::recordGpsTime(const unsigned char* record) {
  return qFromBigEndian<quint32>(record + 4);
}

int RTIGSTransform::decodeObsRecord(const unsigned char* record, std::size_t length) {
  // Cleared before the checks, so a refused record leaves no satellites of the previous one
  // behind.
  satSlots.fill(SatSlot());
  if (length < headerSize) return -1;
  const std::size_t count = record[11];
  if (count > maxSatellites || headerSize + count * satBlockSize > length) return -1;

  const std::uint32_t gpsTime = recordGpsTime(record);
  std::size_t position = headerSize;
  int accepted = 0;
  for (std::size_t k = 0; k < count; ++k) {
    // 1 fills the next slot, 0 passes over a block without using a slot, and a negative result
    // ends the loop with the slots filled so far kept.
    const int result = decodeSatObservation(record, length, position, accepted, gpsTime);
    if (result < 0) break;  // a bad PRN leaves the rest of the record unreadable
    accepted += result;
  }
  return accepted;
}

int RTIGSTransform::decodeSatObservation(const unsigned char* record, std::size_t length,
                                         std::size_t& position, int accepted,
                                         std::uint32_t gpsTime) {
  if (accepted >= slotCount || position + satBlockSize > length) return -1;
  const unsigned char* block = record + position;
  const unsigned prn = block[0];
  if (prn == 0 || prn > 32) return -2;

  // This call also sets caValid and the two roll-over flags, so it must come before the test below
  // and before decodeCodePhase.
  const double range = decodeCARange(block + 3);
  // Without a C/A range nothing of the block can be formed; step over all of
  // it so that the blocks after it are read at their own offsets.
  position += satBlockSize;
  if (!caValid) return 0;

  double d2, phi2, d1, phi1;
  // The L2 group comes before the L1 group in the block, each 5 bytes long and preceded by its
  // signal strength byte, except that byte 8 holds the C/A one.
  decodeCodePhase(block + 9, rolloverL2, d2, phi2);
  decodeCodePhase(block + 15, rolloverL1, d1, phi1);

  SatSlot& s = satSlots[accepted];
  s.gpsTime = gpsTime;
  s.prn = static_cast<unsigned char>(prn);
  s.caRange = range;
  s.P2 = range + d2;
  s.L2 = (range - kL2CodeFactor * d2 + phi2) / kGpsL2Wavelength;
  s.P1 = range + d1;
  // The ionosphere term uses d2 here as well, since d1 compares two codes on the same frequency
  // and says nothing about the delay.
  s.L1 = (range - kL1CodeFactor * d2 + phi1) / kGpsL1Wavelength;
  s.snrCA = block[8];
  s.snrL2 = block[14];
  return 1;
}

// The 40 bits are four flags and a 36-bit range in millimetres. The range is returned even when
// the valid flag is clear, so the caller has to look at caValid.
double RTIGSTransform::decodeCARange(const unsigned char* field) {
  BitReader reader(field, 5);
  caValid = reader.getBits(1) != 0;
  reader.skip(1);  // a flag without meaning here
  rolloverL2 = reader.getBits(1) != 0;
  rolloverL1 = reader.getBits(1) != 0;
  return static_cast<double>(reader.getBits(36)) / 1000.0;
}

void RTIGSTransform::decodeCodePhase(const unsigned char* field, bool rollover, double& codeDiff,
                                     double& phase) {
  BitReader reader(field, 5);
  const bool codeNegative = reader.getBits(1) != 0;
  // Sign and magnitude are separate: a count of 5250 with the sign bit set gives -5.25 m.
  codeDiff = static_cast<double>(reader.getBits(17)) / 1000.0;
  if (codeNegative) codeDiff = -codeDiff;
  const bool phaseNegative = reader.getBits(1) != 0;
  phase = static_cast<double>(reader.getBits(21)) * kPhaseUnit;
  // The roll-over extends the magnitude, so it is added before the sign is applied: a count of 100
  // gives 0.002 + 41.94302 = 41.94502, and with the sign bit -41.94502.
  if (rollover) phase += kPhaseRollover;
  if (phaseNegative) phase = -phase;
}

int RTIGSTransform::decodeEphRecord(const unsigned char* record, std::size_t length, int& prn) {
  prn = 0;
  if (length < ephRecordSize) return -1;
  const int p = record[11];
  if (p == 0 || p > 32) return -1;
  prn = p;
  // One block per PRN, overwritten by each new record: PRN and time stamp in 4 bytes each, then
  // the subframe bytes. subframesToEphemeris relies on this layout and on the big-endian order.
  unsigned char* block = ephBlocks[p - 1].data();
  qToBigEndian<quint32>(static_cast<quint32>(p), block);
  qToBigEndian<quint32>(recordGpsTime(record), block + 4);
  for (int k = 0; k < subframeBytes; ++k) block[8 + k] = record[headerSize + k];
  return 1;
}

void RTIGSTransform::subframesToEphemeris(int prn, gpsephemeris& eph) const {
  eph = gpsephemeris();
  if (prn < 1 || prn > 32) return;
  const unsigned char* block = ephBlocks[prn - 1].data();
  const std::uint32_t gpsTime = qFromBigEndian<quint32>(block + 4);
  const unsigned char* sf = block + 8;
  // Each subframe takes 192 bits, eight words of 24 data bits, so the second starts at bit 192 and
  // the third at bit 384.
  const std::size_t sf2 = 192;
  const std::size_t sf3 = 384;

  eph.prn = static_cast<int>(qFromBigEndian<quint32>(block));

  // Subframe 1
  const int week10 = static_cast<int>(unsignedField(sf, 0, 10));
  const unsigned codesOnL2 = static_cast<unsigned>(unsignedField(sf, 10, 2));
  if (codesOnL2 & 1) eph.flags |= GPSEPHF_L2PCODE;
  if (codesOnL2 & 2) eph.flags |= GPSEPHF_L2CACODE;
  eph.uraIndex = static_cast<int>(unsignedField(sf, 12, 4));
  eph.svHealth = static_cast<int>(unsignedField(sf, 16, 1));
  const int iodcHigh = static_cast<int>(unsignedField(sf, 22, 2));
  if (unsignedField(sf, 24, 1)) eph.flags |= GPSEPHF_L2PCODEDATA;
  eph.TGD = signedField(sf, 112, 8) * std::ldexp(1.0, -31);
  // The 10-bit issue number is split in the subframe: upper bits 2 and lower bits 17 give 2 * 256
  // + 17 = 529.
  eph.IODC = iodcHigh * 256 + static_cast<int>(unsignedField(sf, 120, 8));
  // Sent in steps of 16 s: a count of 450 is second 7200 of the week.
  eph.TOC = static_cast<int>(unsignedField(sf, 128, 16)) * 16;
  eph.af2 = signedField(sf, 144, 8) * std::ldexp(1.0, -55);
  eph.af1 = signedField(sf, 152, 16) * std::ldexp(1.0, -43);
  eph.af0 = signedField(sf, 168, 22) * std::ldexp(1.0, -31);

  // Subframe 2
  eph.Crs = signedField(sf, sf2 + 8, 16) * std::ldexp(1.0, -5);
  // Angles are broadcast in semicircles, so the factor pi turns them into radians; Cuc, Cus, Cic
  // and Cis are in radians already.
  eph.deltaN = signedField(sf, sf2 + 24, 16) * kPi * std::ldexp(1.0, -43);
  eph.M0 = signedField(sf, sf2 + 40, 32) * kPi * std::ldexp(1.0, -31);
  eph.Cuc = signedField(sf, sf2 + 72, 16) * std::ldexp(1.0, -29);
  eph.e = static_cast<double>(unsignedField(sf, sf2 + 88, 32)) * std::ldexp(1.0, -33);
  eph.Cus = signedField(sf, sf2 + 120, 16) * std::ldexp(1.0, -29);
  eph.sqrtA = static_cast<double>(unsignedField(sf, sf2 + 136, 32)) * std::ldexp(1.0, -19);
  eph.TOE = static_cast<int>(unsignedField(sf, sf2 + 168, 16)) * 16;

  // Subframe 3
  eph.Cic = signedField(sf, sf3 + 0, 16) * std::ldexp(1.0, -29);
  eph.OMEGA0 = signedField(sf, sf3 + 16, 32) * kPi * std::ldexp(1.0, -31);
  eph.Cis = signedField(sf, sf3 + 48, 16) * std::ldexp(1.0, -29);
  eph.i0 = signedField(sf, sf3 + 64, 32) * kPi * std::ldexp(1.0, -31);
  eph.Crc = signedField(sf, sf3 + 96, 16) * std::ldexp(1.0, -5);
  eph.omega = signedField(sf, sf3 + 112, 32) * kPi * std::ldexp(1.0, -31);
  eph.OMEGADOT = signedField(sf, sf3 + 144, 24) * kPi * std::ldexp(1.0, -43);
  eph.IODE = static_cast<int>(unsignedField(sf, sf3 + 168, 8));
  eph.IDOT = signedField(sf, sf3 + 176, 14) * kPi * std::ldexp(1.0, -43);

  // 64-bit and floored, so that a time stamp below 18 s or above 2^31 s still
  // gives a time of week within the week.
  std::int64_t tow = (static_cast<std::int64_t>(gpsTime) - kSubframe1Delay) % kSecondsPerWeek;
  // The remainder takes the sign of the dividend: a time stamp of 10 gives -8, which becomes
  // 604792.
  if (tow < 0) tow += kSecondsPerWeek;
  eph.TOW = static_cast<int>(tow);

  int week = fullWeekFrom10Bit(week10);
  // With tow 597600 and TOE 0 the difference exceeds half a week (302400), so TOE belongs to the
  // week after the transmitted one.
  if (tow - eph.TOE > kSecondsPerWeek / 2) week += 1;  // reference time already in the next week
  eph.gpsWeek = week;
}
