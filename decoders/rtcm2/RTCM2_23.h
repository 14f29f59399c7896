#ifndef ZEQ_RTCM2_23_H
#define ZEQ_RTCM2_23_H

#include <QByteArray>

class RTCM2packet;

// Message 23: antenna descriptor and serial number.
class RTCM2_23 {
 public:
  void extract(const RTCM2packet& P);

  bool valid = false;
  QByteArray antType;
  QByteArray antSN;
};

#endif
