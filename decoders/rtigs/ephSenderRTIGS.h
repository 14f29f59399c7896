#ifndef ZEQ_EPHSENDERRTIGS_H
#define ZEQ_EPHSENDERRTIGS_H

#include <QObject>

#include "decoders/rtcm3/gpsephemeris.h"

// Carries the ephemeris of an RTIGS stream to the application object. The
// decoder lives in a stream thread, so the connection to zeqApp is queued.
class ephSenderRTIGS : public QObject {
  Q_OBJECT
 public:
  ephSenderRTIGS();

  // Hands the record on; a receiver takes ownership. With nobody connected
  // the record is deleted here.
  void send(gpsephemeris* gpseph);

 signals:
  void newGPSEph(gpsephemeris* gpseph);
};

#endif
