/*
 * Scales the three 32-bit fields of a message 3 into a position; any other packet clears valid but
 * leaves the previous coordinates in place.
 */
#include "decoders/rtcm2/RTCM2_03.h"

#include "core/gnssConstants.h"
#include "decoders/rtcm2/RTCM2packet.h"

void RTCM2_03::extract(const RTCM2packet& P) {
  valid = P.isValid() && P.messageType() == 3 && P.nDataWords() == 4 && P.nDataBits() >= 96;
  if (!valid) return;
  const double px = P.getBits(0, 32) * kRtcm2Msg3Coordinate;
  const double py = P.getBits(32, 32) * kRtcm2Msg3Coordinate;
  const double pz = P.getBits(64, 32) * kRtcm2Msg3Coordinate;
  valid = !P.overrun();
  if (!valid) return;
  x = px;
  y = py;
  z = pz;
}
