#include "decoders/rtigs/ephSenderRTIGS.h"

#include <QMetaMethod>

ephSenderRTIGS::ephSenderRTIGS() : QObject(nullptr) {}

void ephSenderRTIGS::send(gpsephemeris* gpseph) {
  if (!isSignalConnected(QMetaMethod::fromSignal(&ephSenderRTIGS::newGPSEph))) {
    delete gpseph;
    return;
  }
  emit newGPSEph(gpseph);
}
