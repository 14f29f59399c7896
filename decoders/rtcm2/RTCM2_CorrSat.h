#ifndef ZEQ_RTCM2_CORRSAT_H
#define ZEQ_RTCM2_CORRSAT_H

#include "core/zeqSatellite.h"

// One satellite's corrections of messages 20 and 21.
struct RTCM2_CorrSat {
  // Kinds received in the current epoch (bits of `received`): an IOD of 0
  // is a valid issue, so it cannot mark a kind as absent.
  enum Kind { PHASE_L1 = 0x1, PHASE_L2 = 0x2, RANGE_L1 = 0x4, RANGE_L2 = 0x8 };

  zeqSatellite satellite;
  double phaseCorrL1 = 0;
  double phaseCorrL2 = 0;
  int lossL1 = 0;
  int lossL2 = 0;
  int iodPhaseL1 = 0;
  int iodPhaseL2 = 0;
  double rangeCorrL1 = 0;
  double rangeCorrL2 = 0;
  bool pCodeL1 = false;
  bool pCodeL2 = false;
  int iodRangeL1 = 0;
  int iodRangeL2 = 0;
  int received = 0;
};

#endif
