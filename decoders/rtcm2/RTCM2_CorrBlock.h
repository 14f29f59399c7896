#ifndef ZEQ_RTCM2_CORRBLOCK_H
#define ZEQ_RTCM2_CORRBLOCK_H

#include <map>

#include "core/zeqSatellite.h"
#include "decoders/rtcm2/RTCM2_CorrSat.h"

class RTCM2packet;

// Messages 20 and 21 of one epoch, gathered until the epoch's last message.
class RTCM2_CorrBlock {
 public:
  RTCM2_CorrBlock() = default;
  RTCM2_CorrBlock(const RTCM2_CorrBlock&) = delete;
  RTCM2_CorrBlock& operator=(const RTCM2_CorrBlock&) = delete;

  void extract(const RTCM2packet& P);
  void clear();

  std::map<zeqSatellite, RTCM2_CorrSat*> epochEntries;  // points into storedEntries
  std::map<zeqSatellite, RTCM2_CorrSat> storedEntries;
  double time = 0;
  bool complete = false;
};

#endif
