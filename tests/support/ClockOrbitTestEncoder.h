#ifndef ZEQ_TEST_CLOCKORBITTESTENCODER_H
#define ZEQ_TEST_CLOCKORBITTESTENCODER_H

#include <QByteArray>

#include "decoders/rtcm3/clockOrbit.h"

// Builds RTCM 3 frames of the correction messages 4050 to 4057 from records,
// the way a correction provider would send them. Values are rounded to the
// message's resolution.
class ClockOrbitTestEncoder {
 public:
  // Orbit, clock or combined message (4050, 4051, 4053, 4054, 4056, 4057) of
  // the satellites in rec: entries 0.. for GPS types, 32.. for GLONASS, the
  // count and epoch time of the message's system.
  static QByteArray clockOrbitPayload(int type, const ClockOrbitRecord& rec, bool moreMessages = false);
  // Code-bias message (4052, 4055).
  static QByteArray biasPayload(int type, const BiasRecord& rec, bool moreMessages = false);

  // Header (preamble, reserved bits, length), payload and CRC-24Q.
  static QByteArray frame(const QByteArray& payload, int reservedBits = 0);

  static QByteArray clockOrbitFrame(int type, const ClockOrbitRecord& rec, bool moreMessages = false) {
    return frame(clockOrbitPayload(type, rec, moreMessages));
  }
  static QByteArray biasFrame(int type, const BiasRecord& rec, bool moreMessages = false) {
    return frame(biasPayload(type, rec, moreMessages));
  }

  // A message of another type: 12-bit type followed by filler bytes.
  static QByteArray otherFrame(int type, int payloadBytes);
};

#endif
