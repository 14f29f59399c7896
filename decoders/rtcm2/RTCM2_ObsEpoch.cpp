/*
 * Gathers phases and pseudoranges into arrays that share one index per satellite. The epoch is
 * complete with all four GPS kinds, plus all four GLONASS kinds once a GLONASS message has been
 * seen. GPS messages set the epoch time, and a different time starts a new epoch; GLONASS messages
 * add data only after a GPS one. Phases arrive modulo 2^23 cycles and are unwrapped on request,
 * for complete epochs only.
 */
#include "decoders/rtcm2/RTCM2_ObsEpoch.h"

#include <algorithm>
#include <cmath>

#include "core/gnssConstants.h"
#include "decoders/rtcm2/RTCM2packet.h"

namespace {
constexpr double kAmbiguity = 8388608.0;          // 2^23 cycles
}  // namespace

void RTCM2_ObsEpoch::clear() {
  time = 0;
  count = 0;
  satellites.clear();
  rangeCA.clear();
  rangeP1.clear();
  rangeL2.clear();
  phaseL1.clear();
  phaseL2.clear();
  lossL1.clear();
  lossL2.clear();
  availability = 0;
  gpsOnly = true;
}

bool RTCM2_ObsEpoch::epochComplete() const {
  return hasAllGpsKinds() && (gpsOnly || hasAllGlonassKinds());
}

void RTCM2_ObsEpoch::extract(const RTCM2packet& P) {
  if (!P.isValid()) return;
  const int type = P.messageType();
  if (type != 18 && type != 19) return;
  const unsigned N = static_cast<unsigned>(P.dataWords.size());
  if (N < 3 || N % 2 == 0) return;

  // A complete epoch stays readable until the next message 18 or 19, which starts over.
  if (epochComplete()) clear();

  const unsigned nSat = (N - 1) / 2;
  // Rounded to 0.01 s before it is compared with the epoch's time: 1234.5678 becomes 1234.57.
  const double T =
      std::floor((P.modifiedZCount() * kRtcm2ZCount +
                  P.getUnsignedBits(4, 20) * kRtcm2Msg18MeasurementTime) *
                     100.0 +
                 0.5) /
      100.0;
  const bool isL2 = P.getUnsignedBits(0, 1) == 1;
  if (P.getUnsignedBits(1, 1) == 1) return;

  bool isGPS;
  if (type == 18) {
    isGPS = P.getUnsignedBits(26, 1) == 0;
  } else {
    unsigned nGps = 0;
    for (unsigned k = 0; k < nSat; ++k)
      if (P.getUnsignedBits(24 + 48 * k + 2, 1) == 0) ++nGps;
    // The majority decides: 3 GPS satellites of 4 make a GPS message, 2 of 4 do not.
    isGPS = 2 * nGps > nSat;
  }
  gpsOnly = gpsOnly && isGPS;

  if (isGPS) {
    if (count == 0) {
      time = T;
    } else if (std::fabs(T - time) > 0.000001) {
      clear();
      time = T;
    }
  } else if (!hasSomeGps()) {
    return;
  }

  int kind;
  if (type == 19)
    kind = isL2 ? GPS_RANGE_L2 : GPS_RANGE_L1;
  else
    kind = isL2 ? GPS_PHASE_L2 : GPS_PHASE_L1;
  // GLONASS kinds lie four bits above their GPS counterparts: 0x04 becomes 0x40.
  if (!isGPS) kind <<= 4;
  availability |= kind;

  for (unsigned k = 0; k < nSat; ++k) {
    const unsigned s = 24 + 48 * k;
    int prn = static_cast<int>(P.getUnsignedBits(s + 3, 5));
    if (prn == 0) prn = 32;
    const zeqSatellite satellite = isGPS ? zeqSatellite::gps(prn) : zeqSatellite::glonass(prn);
    // Looked up by satellite, not by position, so messages may list satellites in different
    // orders.
    auto it = std::find(satellites.begin(), satellites.end(), satellite);
    std::size_t j;
    if (it == satellites.end()) {
      satellites.push_back(satellite);
      ++count;
      rangeCA.push_back(0);
      rangeP1.push_back(0);
      rangeL2.push_back(0);
      phaseL1.push_back(0);
      phaseL2.push_back(0);
      // The five-bit loss field cannot yield -1, so fixedPhase can tell a missing phase from a
      // loss count of 0.
      lossL1.push_back(-1);
      lossL2.push_back(-1);
      j = satellites.size() - 1;
    } else {
      j = static_cast<std::size_t>(it - satellites.begin());
    }
    if (type == 18) {
      const double phase = -static_cast<double>(P.getBits(s + 16, 32)) * kRtcm2Msg18Phase;
      const int loss = static_cast<int>(P.getUnsignedBits(s + 11, 5));
      if (isL2) {
        phaseL2[j] = phase;
        lossL2[j] = loss;
      } else {
        phaseL1[j] = phase;
        lossL1[j] = loss;
      }
    } else {
      const double range = P.getUnsignedBits(s + 16, 32) * kRtcm2Msg19Pseudorange;
      if (isL2)
        rangeL2[j] = range;
      else if (P.getUnsignedBits(s + 1, 1) == 1)
        rangeP1[j] = range;
      else
        rangeCA[j] = range;
    }
  }
  // What the epoch holds may have come from fields beyond the packet.
  if (P.overrun()) clear();
}

double RTCM2_ObsEpoch::fixedPhase(int i, bool l2) const {
  if (!epochComplete() || i < 0 || i >= count) return 0.0;
  const std::size_t k = static_cast<std::size_t>(i);
  // A satellite without a phase message on this frequency has no phase.
  if ((l2 ? lossL2[k] : lossL1[k]) < 0) return 0.0;
  double r = rangeCA[k];
  if (r == 0.0) r = rangeP1[k];
  if (r == 0.0) return 0.0;
  const double phi = l2 ? phaseL2[k] : phaseL1[k];
  const double lambda = l2 ? kGpsL2Wavelength : kGpsL1Wavelength;
  // Adds the multiple of 2^23 that brings the phase nearest to the range in cycles. With r /
  // lambda = 110000000 and phi = 900000 the quotient is about 13.006, so 13 * 8388608 is added,
  // giving 109951904.
  return phi + kAmbiguity * std::floor((r / lambda - phi) / kAmbiguity + 0.5);
}

double RTCM2_ObsEpoch::fixedPhaseL1(int i) const { return fixedPhase(i, false); }
double RTCM2_ObsEpoch::fixedPhaseL2(int i) const { return fixedPhase(i, true); }

// Picks the hour that puts the time within half an hour of the reference: t = 3590 with a
// reference of 7210 gives c = 7190.
void resolveHourAmbiguity(double t, int refWeek, double refSeconds, int& week, double& seconds) {
  const double hour = kSecondsPerHour;
  const double c = t + hour * std::floor((refSeconds - t) / hour + 0.5);
  // The nearest hour may lie in the neighbouring week: t = 3590 with a reference of 10 gives c =
  // -10, which is second 604790 of the week before.
  if (c < 0) {
    week = refWeek - 1;
    seconds = c + kSecondsPerWeek;
  } else if (c > kSecondsPerWeek) {
    week = refWeek + 1;
    seconds = c - kSecondsPerWeek;
  } else {
    week = refWeek;
    seconds = c;
  }
}

void RTCM2_ObsEpoch::resolveHourAmbiguity(int refWeek, double refSeconds, int& week,
                                          double& seconds) const {
  ::resolveHourAmbiguity(time, refWeek, refSeconds, week, seconds);
}
