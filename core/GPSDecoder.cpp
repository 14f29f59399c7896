#include "core/GPSDecoder.h"

GPSDecoder::~GPSDecoder() { deleteHeldObservations(); }

void GPSDecoder::deleteHeldObservations() {
  // The list holds only what the decoder owns: the stream takes each
  // observation out before it hands it on. One marked as handed on (state 1
  // or 2) belongs to someone else all the same.
  for (const p_obs& obs : decodedObs) {
    if (!obs.isNull() && obs->ownershipState == 0) delete obs.data();
  }
  decodedObs.clear();
}
