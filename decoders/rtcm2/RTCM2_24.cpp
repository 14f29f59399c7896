/*
 * Reads a message 24 into locals first, so that a failed read clears valid but leaves the earlier
 * position and height.
 */
#include "decoders/rtcm2/RTCM2_24.h"

#include "core/gnssConstants.h"
#include "decoders/rtcm2/RTCM2packet.h"

namespace {
// One 38-bit two's-complement field per axis.
double coordinate(const RTCM2packet& P, unsigned start) {
  // The 32-bit reader would return 0 for this width and mark the packet as overrun.
  return static_cast<double>(P.getBits64(start, 38)) * kRtcm2Msg24Coordinate;
}
}  // namespace

void RTCM2_24::extract(const RTCM2packet& P) {
  valid = P.isValid() && P.messageType() == 24 && P.nDataWords() == 6 && P.nDataBits() >= 144;
  if (!valid) return;
  // The two flags follow the third coordinate directly: 80 + 38 = 118.
  const bool gps = P.getUnsignedBits(118, 1) == 0;
  const double px = coordinate(P, 0);
  const double py = coordinate(P, 40);
  const double pz = coordinate(P, 80);
  const bool withHeight = P.getUnsignedBits(119, 1) == 1;
  const double h = P.getUnsignedBits(120, 18) * kRtcm2Msg24Coordinate;
  valid = !P.overrun();
  if (!valid) return;
  isGPS = gps;
  isGLONASS = !isGPS;
  x = px;
  y = py;
  z = pz;
  if (withHeight) height = h;
}
