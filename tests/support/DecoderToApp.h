#ifndef ZEQ_TESTS_DECODERTOAPP_H
#define ZEQ_TESTS_DECODERTOAPP_H

#include "app/zeqApp.h"
#include "decoders/rtcm3/RTCM3Decoder.h"
#include "decoders/rtigs/RTIGSDecoder.h"

// The connections a stream thread and the application make for a decoder,
// for tests that drive a decoder alone: its ephemeris reaches zeqApp
// (queued when the decoder runs in another thread).
inline void sendEphemerisToApp(RTCM3Decoder& decoder) {
  QObject::connect(&decoder, &RTCM3Decoder::newGPSEph, zeqApp::instance(), &zeqApp::slotNewGPSEph);
  QObject::connect(&decoder, &RTCM3Decoder::newGlonassEph, zeqApp::instance(),
                   &zeqApp::slotNewGlonassEph);
}

inline void sendEphemerisToApp(RTIGSDecoder& decoder) {
  QObject::connect(&decoder.ephemerisSender(), &ephSenderRTIGS::newGPSEph, zeqApp::instance(),
                   &zeqApp::slotNewGPSEph);
}

#endif
