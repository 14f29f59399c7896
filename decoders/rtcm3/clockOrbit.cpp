/*
 * Decodes one framed correction message into a record that gathers the messages of one epoch. The
 * frame check comes first, then a dry walk over the satellite blocks shows that the announced
 * counts fit the payload and the arrays, and a second pass over the same bits stores the values.
 * Satellite count and epoch time already in the record tie later messages to it, and a count of
 * zero leaves that system open to any epoch. The caller therefore starts each new epoch with a
 * zeroed record.
 */
#include "decoders/rtcm3/clockOrbit.h"

#include "core/gnssConstants.h"
#include "decoders/common/BitReader.h"
#include "decoders/common/Rtcm3Framer.h"

namespace {

enum BlockKind { orbitBlock, clockBlock, combinedBlock, biasBlock };

// Bits per satellite, which must match what the storing loop reads. Orbit: id 6 + issue of data 8
// + nine values of 20 + 2 flags = 196. Clock: 6 + 8 + 3 * 20 = 74. Combined: 6 + 8 + 182 + 60 =
// 256.
const unsigned kOrbitBlockBits = 196;
const unsigned kClockBlockBits = 74;
const unsigned kCombinedBlockBits = 256;

BlockKind blockKind(int type) {
  switch (type) {
    case 4050:
    case 4053:
      return orbitBlock;
    case 4051:
    case 4054:
      return clockBlock;
    case 4056:
    case 4057:
      return combinedBlock;
    default:
      return biasBlock;  // 4052, 4055
  }
}

bool isGlonassType(int type) {
  return type == 4053 || type == 4054 || type == 4055 || type == 4057;
}

// 4055 carries a 20-bit epoch time like the GPS messages.
unsigned epochTimeBits(int type) {
  // A second of the day (at most 86399) fits 17 bits, a second of the week (at most 604799) needs
  // 20.
  return (type == 4053 || type == 4054 || type == 4057) ? 17 : 20;
}

// Walks the satellite blocks without storing anything, so that a message
// that overruns its payload or the record's room is dropped whole.
int checkLayout(const unsigned char* payload, std::size_t length, int type) {
  BitReader r(payload, length);
  r.skip(12 + epochTimeBits(type) + 1 + 6);
  const unsigned n = static_cast<unsigned>(r.getBits(5));
  if (r.overrun()) return coTooShort;
  // The 5-bit count reaches 31, which the 32 GPS entries can hold, so only the 24 GLONASS entries
  // need a limit.
  if (isGlonassType(type) && n > kClockOrbitGlonassSats) return coRecordMismatch;
  switch (blockKind(type)) {
    case orbitBlock:
      r.skip(n * kOrbitBlockBits);
      break;
    case clockBlock:
      r.skip(n * kClockBlockBits);
      break;
    case combinedBlock:
      r.skip(n * kCombinedBlockBits);
      break;
    case biasBlock:
      // Bias blocks vary in length, so each one's own count must be read to find the next: with 3
      // biases a block takes 6 + 5 + 3 * 25 = 86 bits.
      for (unsigned i = 0; i < n && !r.overrun(); ++i) {
        r.skip(6);
        const unsigned m = static_cast<unsigned>(r.getBits(5));
        if (r.overrun()) break;
        if (m > kMaxCodeBiases) return coRecordMismatch;
        r.skip(25 * m);
      }
      break;
  }
  return r.overrun() ? coTooShort : 0;
}

// Takes 182 bits. In a combined block it has to run before readClock, since both advance the same
// reader.
void readOrbit(BitReader& r, ClockOrbitRecord& co, ClockOrbitSat& sat) {
  for (int k = 0; k < 3; ++k) sat.orbit[k] = static_cast<double>(r.getSignedBits(20)) * kOrbitCorrection;
  for (int k = 3; k < 6; ++k)
    sat.orbit[k] = static_cast<double>(r.getSignedBits(20)) * kOrbitCorrectionRate;
  for (int k = 6; k < 9; ++k)
    sat.orbit[k] = static_cast<double>(r.getSignedBits(20)) * kOrbitCorrectionRate2;
  co.orbitFlag1 = static_cast<int>(r.getBits(1));
  co.orbitFlag2 = static_cast<int>(r.getBits(1));
}

void readClock(BitReader& r, ClockOrbitSat& sat) {
  sat.clock[0] = static_cast<double>(r.getSignedBits(20)) * kClockCorrection;
  sat.clock[1] = static_cast<double>(r.getSignedBits(20)) * kClockCorrectionRate;
  sat.clock[2] = static_cast<double>(r.getSignedBits(20)) * kClockCorrectionRate2;
}

}  // namespace

int decodeClockOrbitBias(ClockOrbitRecord* clockOrbit, BiasRecord* bias, const char* buffer,
                         std::size_t size, int* bytesUsed) {
  if (!buffer || size < 7) return coNeedHeader;
  const auto* data = reinterpret_cast<const unsigned char*>(buffer);
  std::size_t total = 0;
  switch (Rtcm3Framer::check(data, size, Rtcm3Framer::Reserved::MustBeZero, total)) {
    case Rtcm3Framer::NoFrame: return coNoFrame;
    case Rtcm3Framer::NeedMore: return coNeedFrame;
    case Rtcm3Framer::CrcMismatch: return coCrcMismatch;
    case Rtcm3Framer::Frame: break;
  }
  const std::size_t length = total - Rtcm3Framer::overheadBytes;

  const unsigned char* payload = data + 3;
  BitReader r(payload, length);
  const int type = static_cast<int>(r.getBits(12));
  if (r.overrun()) return coTooShort;
  if (type < 4050 || type > 4057) return coOtherType;
  // Past this point the counts are known to fit both payload and arrays, which is why the reads
  // below test neither.
  if (const int layout = checkLayout(payload, length, type)) return layout;

  const BlockKind kind = blockKind(type);
  const bool glonass = isGlonassType(type);
  // Only the record the message belongs to must be given; the other pointer may be null.
  if (kind == biasBlock ? !bias : !clockOrbit) return coRecordMismatch;

  int* systemEpoch;
  int* systemCount;
  if (kind == biasBlock) {
    systemEpoch = glonass ? &bias->glonassEpochTime : &bias->gpsEpochTime;
    systemCount = glonass ? &bias->numberOfGlonassSat : &bias->numberOfGpsSat;
  } else {
    systemEpoch = glonass ? &clockOrbit->glonassEpochTime : &clockOrbit->gpsEpochTime;
    systemCount = glonass ? &clockOrbit->numberOfGlonassSat : &clockOrbit->numberOfGpsSat;
  }

  const int epochTime = static_cast<int>(r.getBits(epochTimeBits(type)));
  // A count of zero means no satellites are recorded for this system, so any epoch time is
  // accepted; afterwards it has to be equal.
  if (*systemCount != 0 && *systemEpoch != epochTime) return coEpochMismatch;
  *systemEpoch = epochTime;

  if (kind != biasBlock && !glonass) {
    int& count = clockOrbit->gpsEpochTimeCount;
    // The array has 101 entries: when the count reaches 100 it stays there, and later epoch times
    // overwrite entry 100.
    if (count >= 0 && count <= kClockOrbitMaxEpochTimes) {
      clockOrbit->gpsEpochTimes[count] = epochTime;
      if (count < kClockOrbitMaxEpochTimes) ++count;
    }
  }

  const int moreMessages = static_cast<int>(r.getBits(1));
  r.skip(6);
  const int n = static_cast<int>(r.getBits(5));
  if (*systemCount != 0 && *systemCount != n) return coRecordMismatch;
  *systemCount = n;

  if (kind != biasBlock) {
    const bool wantsOrbit = kind == orbitBlock || kind == combinedBlock;
    const bool wantsClock = kind == clockBlock || kind == combinedBlock;
    // Each kind of data enters a record once. An orbit message followed by a clock message is
    // accepted, but a combined message after either of them is refused.
    if ((wantsOrbit && clockOrbit->orbitDataSupplied) ||
        (wantsClock && clockOrbit->clockDataSupplied))
      return coRecordMismatch;
    if (wantsOrbit) clockOrbit->orbitDataSupplied = 1;
    if (wantsClock) clockOrbit->clockDataSupplied = 1;
  }

  // GLONASS entries follow the 32 GPS ones, so 24 satellites fill 32 to 55 and both systems can
  // share one array.
  const int first = glonass ? kClockOrbitGlonassOffset : 0;
  for (int i = first; i < first + n; ++i) {
    const int id = static_cast<int>(r.getBits(6));
    if (kind == biasBlock) {
      BiasSat& sat = bias->sat[i];
      // Id 0 marks a free entry. Messages of one epoch are matched by position, so they must list
      // their satellites in the same order.
      if (sat.id != 0 && sat.id != id) return coRecordMismatch;
      sat.id = id;
      sat.numberOfCodeBiases = static_cast<int>(r.getBits(5));
      for (int j = 0; j < sat.numberOfCodeBiases; ++j) {
        sat.biases[j].type = static_cast<int>(r.getBits(5));
        sat.biases[j].bias = static_cast<float>(static_cast<double>(r.getSignedBits(20)) * kCodeBias);
      }
      continue;
    }
    ClockOrbitSat& sat = clockOrbit->sat[i];
    if (sat.id != 0 && sat.id != id) return coRecordMismatch;
    sat.id = id;
    sat.iod = static_cast<int>(r.getBits(8));
    if (kind == orbitBlock || kind == combinedBlock) readOrbit(r, *clockOrbit, sat);
    if (kind == clockBlock || kind == combinedBlock) readClock(r, sat);
  }

  if (bytesUsed) *bytesUsed = static_cast<int>(length + 6);
  return moreMessages;
}
