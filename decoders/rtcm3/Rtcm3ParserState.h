#ifndef ZEQ_RTCM3PARSERSTATE_H
#define ZEQ_RTCM3PARSERSTATE_H

#include <cstring>

#include "core/glonassephemeris.h"
#include "core/gpsephemeris.h"
#include "core/zeqSatellite.h"
#include "decoders/rtcm3/rtcm3Time.h"

// RTCM 3 frame parser: one state record per stream, fed byte by byte by its
// owner, and one parse step that reports frames, completed observation
// epochs, antenna data and broadcast ephemeris. No allocation, no Qt.

enum {
  // Satellites per epoch record: a GPS message (SBAS included) and a
  // GLONASS message count at most 31 each in their 5-bit fields.
  RTCM3_MAXSATS = 64,
  RTCM3_MAXSLOTS = 16,     // measurement slots per satellite
  RTCM3_OBSTYPES = 10,     // entries of the observation type table
  RTCM3_BUFFERSIZE = 2048,
  RTCM3_MAXFRAME = 1029,   // 1023 payload bytes plus header and CRC
};

// Measurement slots of an epoch entry; the flag of slot n is 1 << n.
enum {
  RTCM3_C1 = 0, RTCM3_C2, RTCM3_P1, RTCM3_P2,
  RTCM3_L1C, RTCM3_L1P, RTCM3_L2C, RTCM3_L2P,
  RTCM3_D1C, RTCM3_D1P, RTCM3_D2C, RTCM3_D2P,
  RTCM3_S1C, RTCM3_S1P, RTCM3_S2C, RTCM3_S2P,
};

struct Rtcm3EpochData {
  int week;            // GPS week; 0: the record is empty
  int satCount;
  double epochTimeMs;  // GPS time of week, ms
  double values[RTCM3_MAXSATS][RTCM3_MAXSLOTS];
  int valueFlags[RTCM3_MAXSATS];
  // GPS IDs below 40 as sent, IDs 40..63 the SBAS PRNs 120..143, GLONASS
  // slots 1..24.
  zeqSatellite satellites[RTCM3_MAXSATS];
  int snrL1[RTCM3_MAXSATS];  // 1..9, 0 none
  int snrL2[RTCM3_MAXSATS];
  // Lock time indicators of each entry as they came with its own epoch.
  int lockTimeL1[RTCM3_MAXSATS];
  int lockTimeL2[RTCM3_MAXSATS];
};

struct Rtcm3ParserState {
  unsigned char buffer[RTCM3_BUFFERSIZE];
  int bufferedBytes;
  int needBytes;
  int skipBytes;
  int gpsWeek;
  int gpsSeconds;
  // The epoch being collected and the one completed last: the two records
  // change roles when an epoch completes, so that neither is copied.
  Rtcm3EpochData epochs[2];
  int collecting;  // index of the epoch being collected
  gpsephemeris ephemerisGPS;
  glonassephemeris ephemerisGLONASS;
  int messageLength;
  double antennaX;  // raw counts of 0.0001 m
  double antennaY;
  double antennaZ;
  double antennaHeight;
  char antennaDescriptor[256];
  int messageType;
  int obsTypeSlot[RTCM3_OBSTYPES];
  int obsTypeFlag[RTCM3_OBSTYPES];
  int obsTypeAltSlot[RTCM3_OBSTYPES];
  int obsTypeAltFlag[RTCM3_OBSTYPES];
  int obsTypeCount;
  int obsTypesReady;
  Rtcm3LeapSecondsCache leapSeconds;  // of the GLONASS epochs' day

  const Rtcm3EpochData& completedEpoch() const { return epochs[collecting ^ 1]; }
  const Rtcm3EpochData& currentEpoch() const { return epochs[collecting]; }
  Rtcm3EpochData& currentEpoch() { return epochs[collecting]; }
};

// What one parse step found. messageType is the type of the frame parsed,
// also of the one that completed an epoch (the state's messageType too).
struct Rtcm3Result {
  enum Kind {
    Nothing,        // more bytes are needed, or a frame the parser passes over
    Message,        // a frame was parsed; its outputs are in the state
    EpochAbsolute,  // it completed the epoch in completedEpoch(), ranges absolute
    EpochModulo,    // the same, ranges known modulo one light-millisecond
    Dropped,        // its message is shorter than its fields: nothing of it
                    // was stored, so its outputs must not be read
  };
  Kind kind = Nothing;
  int messageType = 0;

  bool completesEpoch() const { return kind == EpochAbsolute || kind == EpochModulo; }
};

// Zeroes the whole record (the owner then sets gpsWeek and gpsSeconds).
void rtcm3ResetState(Rtcm3ParserState& state);

// Stores one received byte; true when rtcm3Parse is due (call it until it
// finds Nothing). A byte that finds the buffer full is not stored. Inline: it
// runs for every byte of a stream.
inline bool rtcm3StoreByte(Rtcm3ParserState& state, unsigned char byte) {
  if (state.bufferedBytes >= 0 && state.bufferedBytes < RTCM3_BUFFERSIZE) {
    state.buffer[state.bufferedBytes++] = byte;
  }
  return state.bufferedBytes >= state.needBytes;
}

// Stores received bytes as rtcm3StoreByte does one by one, up to the one
// that makes rtcm3Parse due; returns how many it took (at least one when
// size > 0). Parse is due when rtcm3ParseDue says so.
inline int rtcm3StoreBytes(Rtcm3ParserState& state, const unsigned char* data, int size) {
  if (size <= 0) return 0;
  const int wanted = state.needBytes - state.bufferedBytes;
  const int room = RTCM3_BUFFERSIZE - state.bufferedBytes;
  if (wanted <= 1 || room <= 0 || state.bufferedBytes < 0) {
    rtcm3StoreByte(state, data[0]);
    return 1;
  }
  int n = wanted < size ? wanted : size;
  if (n > room) n = room;
  std::memcpy(state.buffer + state.bufferedBytes, data, static_cast<std::size_t>(n));
  state.bufferedBytes += n;
  return n;
}
inline bool rtcm3ParseDue(const Rtcm3ParserState& state) {
  return state.bufferedBytes >= state.needBytes;
}

// One parse step.
Rtcm3Result rtcm3Parse(Rtcm3ParserState& state);

// Fills the observation type table (C1 C2 P1 P2 L1 L2 D1 D2 S1 S2).
void setupObsTypes(Rtcm3ParserState& state);

#endif
