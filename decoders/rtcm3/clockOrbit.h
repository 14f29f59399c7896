#ifndef ZEQ_CLOCKORBIT_H
#define ZEQ_CLOCKORBIT_H

#include <cstddef>

// Orbit, clock and code-bias corrections of RTCM 3 messages 4050 to 4057.
// The records collect the messages of one epoch; an all-zero record is empty.

enum {
  kClockOrbitGpsSats = 32,      // entries 0..31
  kClockOrbitGlonassSats = 24,  // entries 32..55
  kClockOrbitGlonassOffset = 32,
  kClockOrbitSatEntries = kClockOrbitGpsSats + kClockOrbitGlonassSats,
  kClockOrbitMaxEpochTimes = 100,
  kMaxCodeBiases = 10
};

// Results of decodeClockOrbitBias.
enum ClockOrbitResult {
  coLastMessage = 0,       // decoded, multiple-message indicator 0
  coMoreMessages = 1,      // decoded, further messages of the epoch follow
  coOtherType = -1,        // valid frame of another message type
  coNoFrame = -2,          // no preamble 0xD3 or reserved bits set
  coCrcMismatch = -3,      // CRC-24Q differs
  coTooShort = -4,         // payload shorter than the fields it announces
  coEpochMismatch = -20,   // epoch time differs from the record's
  coRecordMismatch = -21,  // count, kind of data or satellite id disagrees,
                           // or more satellites/biases than the record holds
  coNeedHeader = -30,      // fewer than 7 bytes
  coNeedFrame = -32        // fewer than L + 6 bytes
};

struct ClockOrbitSat {
  int id;
  int iod;
  double orbit[9];  // radial, along-track, cross-track (m), then their rates
  double clock[3];  // clock correction (m), then its rates
};

struct ClockOrbitRecord {
  int gpsEpochTime;      // seconds of the GPS week
  int glonassEpochTime;  // seconds of the day
  int numberOfGpsSat;
  int numberOfGlonassSat;
  int clockDataSupplied;
  int orbitDataSupplied;
  int gpsEpochTimes[kClockOrbitMaxEpochTimes + 1];
  int gpsEpochTimeCount;
  int orbitFlag1;
  int orbitFlag2;
  ClockOrbitSat sat[kClockOrbitSatEntries];
};

struct CodeBias {
  int type;
  float bias;
};

struct BiasSat {
  int id;
  int numberOfCodeBiases;
  CodeBias biases[kMaxCodeBiases];
};

struct BiasRecord {
  int gpsEpochTime;
  int glonassEpochTime;
  int numberOfGpsSat;
  int numberOfGlonassSat;
  BiasSat sat[kClockOrbitSatEntries];
};

// Checks the RTCM 3 frame at the front of buffer and decodes one message of
// the types 4050 to 4057 into the record it belongs to. On success
// *bytesUsed (when given) is set to the frame length. A message that does
// not fit its payload or the record's room is refused before anything of it
// is stored; nothing is read past the payload.
int decodeClockOrbitBias(ClockOrbitRecord* clockOrbit, BiasRecord* bias, const char* buffer,
                         std::size_t size, int* bytesUsed);

#endif
