#ifndef ZEQ_RTCM2_03_H
#define ZEQ_RTCM2_03_H

class RTCM2packet;

// Message 3: reference station position (ECEF).
class RTCM2_03 {
 public:
  void extract(const RTCM2packet& P);

  bool valid = false;
  double x = 0;
  double y = 0;
  double z = 0;
};

#endif
