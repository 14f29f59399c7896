#include "decoders/rtigs/ephSenderRTIGS.h"

#include <QMetaMethod>

#include "core/zeqApp.h"

ephSenderRTIGS::ephSenderRTIGS() : QObject(nullptr) {
  if (zeqApp* app = zeqApp::instance()) {
    connect(this, &ephSenderRTIGS::newGPSEph, app, &zeqApp::slotNewGPSEph);
  }
}

void ephSenderRTIGS::send(gpsephemeris* gpseph) {
  if (!isSignalConnected(QMetaMethod::fromSignal(&ephSenderRTIGS::newGPSEph))) {
    delete gpseph;
    return;
  }
  emit newGPSEph(gpseph);
}
