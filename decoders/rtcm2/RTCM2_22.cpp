#include "decoders/rtcm2/RTCM2_22.h"

#include "core/gnssConstants.h"
#include "decoders/rtcm2/RTCM2packet.h"

void RTCM2_22::extract(const RTCM2packet& P) {
  if (!P.isValid() || P.messageType() != 22) return;
  // Without a data word there are no offsets to read: keep what we have.
  if (P.nDataBits() < 24) return;
  double offsets[3];
  for (int i = 0; i < 3; ++i) offsets[i] = P.getBits(8 * i, 8) / kRtcm2Msg22PerMetre;
  if (P.overrun()) return;
  valid = true;
  for (int i = 0; i < 3; ++i) {
    dL1[i] = offsets[i];
    dL2[i] = 0.0;
  }
}
