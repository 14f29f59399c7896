#include "core/GPSDecoder.h"

GPSDecoder::~GPSDecoder() { deleteHeldObservations(); }

void GPSDecoder::deleteHeldObservations() {
  // Observations already handed on (state 1 or 2) belong to someone else.
  for (const p_obs& obs : decodedObs) {
    if (!obs.isNull() && obs->ownershipState == 0) delete obs.data();
  }
  decodedObs.clear();
}
