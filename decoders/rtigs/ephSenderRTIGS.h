#ifndef ZEQ_EPHSENDERRTIGS_H
#define ZEQ_EPHSENDERRTIGS_H

#include <QObject>

#include "core/gpsephemeris.h"

// Carries the ephemeris of an RTIGS stream to whoever the stream's thread
// connects (the application object, queued: the decoder runs in the stream
// thread).
class ephSenderRTIGS : public QObject {
  Q_OBJECT
 public:
  ephSenderRTIGS();

  void send(const gpsephemeris& gpseph) { emit newGPSEph(gpseph); }

 signals:
  void newGPSEph(gpsephemeris gpseph);
};

#endif
