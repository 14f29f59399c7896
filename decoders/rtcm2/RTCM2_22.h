/*
 * Keeps the offsets of the last readable message 22; other packets change nothing.
 */
#ifndef ZEQ_RTCM2_22_H
#define ZEQ_RTCM2_22_H

class RTCM2packet;

// Message 22: L1 phase-centre offsets.
class RTCM2_22 {
 public:
  void extract(const RTCM2packet& P);

  bool valid = false;
  double dL1[3] = {0, 0, 0};
  double dL2[3] = {0, 0, 0};
};

#endif
