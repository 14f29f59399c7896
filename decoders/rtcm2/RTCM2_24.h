#ifndef ZEQ_RTCM2_24_H
#define ZEQ_RTCM2_24_H

class RTCM2packet;

// Message 24: antenna reference point and antenna height.
class RTCM2_24 {
 public:
  void extract(const RTCM2packet& P);

  bool valid = false;
  bool isGPS = false;
  bool isGLONASS = false;
  double x = 0;
  double y = 0;
  double z = 0;
  double height = 0;
};

#endif
