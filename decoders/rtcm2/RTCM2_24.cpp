#include "decoders/rtcm2/RTCM2_24.h"

#include "core/gnssConstants.h"
#include "decoders/rtcm2/RTCM2packet.h"

namespace {
// One 38-bit two's-complement field per axis.
double coordinate(const RTCM2packet& P, unsigned start) {
  return static_cast<double>(P.getBits64(start, 38)) * kRtcm2Msg24Coordinate;
}
}  // namespace

void RTCM2_24::extract(const RTCM2packet& P) {
  valid = P.isValid() && P.messageType() == 24 && P.nDataWords() == 6 && P.nDataBits() >= 144;
  if (!valid) return;
  isGPS = P.getUnsignedBits(118, 1) == 0;
  isGLONASS = !isGPS;
  x = coordinate(P, 0);
  y = coordinate(P, 40);
  z = coordinate(P, 80);
  if (P.getUnsignedBits(119, 1) == 1) height = P.getUnsignedBits(120, 18) * kRtcm2Msg24Coordinate;
}
