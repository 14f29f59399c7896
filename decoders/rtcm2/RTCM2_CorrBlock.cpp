/*
 * Gathers the corrections of messages 20 and 21 until one arrives in which some satellite's follow
 * bit is clear. Each satellite has one lasting record in storedEntries, and epochEntries points to
 * those seen in the current epoch. A message with another time, or the first one after a complete
 * block, empties the block before its satellites are added.
 */
#include "decoders/rtcm2/RTCM2_CorrBlock.h"

#include "core/gnssConstants.h"
#include "decoders/rtcm2/RTCM2packet.h"

// Records are reset in place, not erased, so the loss counters carry over to the next epoch;
// received = 0 is what marks the old values as absent.
void RTCM2_CorrBlock::clear() {
  time = 0;
  complete = false;
  for (auto& entry : storedEntries) {
    RTCM2_CorrSat& s = entry.second;
    s.phaseCorrL1 = s.phaseCorrL2 = 0;
    s.iodPhaseL1 = s.iodPhaseL2 = 0;
    s.rangeCorrL1 = s.rangeCorrL2 = 0;
    s.pCodeL1 = s.pCodeL2 = false;
    s.iodRangeL1 = s.iodRangeL2 = 0;
    s.received = 0;
  }
  epochEntries.clear();
}

void RTCM2_CorrBlock::extract(const RTCM2packet& P) {
  if (!P.isValid()) return;
  const int type = P.messageType();
  if (type != 20 && type != 21) return;
  // One satellite takes two words: three words already hold one.
  const unsigned N = static_cast<unsigned>(P.dataWords.size());
  if (N < 3 || N % 2 == 0) return;

  const double T =
      P.modifiedZCount() * kRtcm2ZCount + P.getUnsignedBits(4, 20) * kRtcm2Msg18MeasurementTime;
  if (T != time || complete) {
    clear();
    complete = false;
    time = T;
  }
  const bool isL2 = P.getUnsignedBits(0, 1) == 1;
  if (P.getUnsignedBits(1, 1) == 1) return;

  bool allFollow = true;
  // One leading word, then two per satellite: N = 9 gives 4.
  const unsigned nSat = (N - 1) / 2;
  for (unsigned k = 0; k < nSat; ++k) {
    const unsigned s = 24 + 48 * k;
    allFollow = allFollow && P.getUnsignedBits(s, 1) == 1;
    const bool glonass = P.getUnsignedBits(s + 2, 1) == 1;
    int prn = static_cast<int>(P.getUnsignedBits(s + 3, 5));
    // Five bits end at 31, so GPS satellite 32 is sent as 0; a GLONASS 0 stays 0.
    if (prn == 0 && !glonass) prn = 32;
    const zeqSatellite satellite = glonass ? zeqSatellite::glonass(prn) : zeqSatellite::gps(prn);
    RTCM2_CorrSat& rec = storedEntries[satellite];
    // Inserting into a std::map does not move its elements, so this pointer holds while further
    // satellites are added.
    epochEntries[satellite] = &rec;
    rec.satellite = satellite;
    const int iod = static_cast<int>(P.getUnsignedBits(s + 16, 8));
    if (type == 20) {
      const int loss = static_cast<int>(P.getUnsignedBits(s + 11, 5));
      const double corr = P.getBits(s + 24, 24) * kRtcm2Msg18Phase;
      if (isL2) {
        rec.phaseCorrL2 = corr;
        rec.lossL2 = loss;
        rec.iodPhaseL2 = iod;
        rec.received |= RTCM2_CorrSat::PHASE_L2;
      } else {
        rec.phaseCorrL1 = corr;
        rec.lossL1 = loss;
        rec.iodPhaseL1 = iod;
        rec.received |= RTCM2_CorrSat::PHASE_L1;
      }
    } else {
      const bool pCode = P.getBits(s + 1, 1) != 0;
      const double scale =
          P.getUnsignedBits(s + 12, 1) == 1 ? kRtcm2Msg21RangeLarge : kRtcm2Msg21RangeSmall;
      const double corr = P.getBits(s + 24, 16) * scale;
      if (isL2) {
        rec.rangeCorrL2 = corr;
        rec.pCodeL2 = pCode;
        rec.iodRangeL2 = iod;
        rec.received |= RTCM2_CorrSat::RANGE_L2;
      } else {
        rec.rangeCorrL1 = corr;
        rec.pCodeL1 = pCode;
        rec.iodRangeL1 = iod;
        rec.received |= RTCM2_CorrSat::RANGE_L1;
      }
    }
  }
  // What the block holds may have come from fields beyond the packet.
  if (P.overrun()) {
    clear();
    return;
  }
  complete = !allFollow;
}
