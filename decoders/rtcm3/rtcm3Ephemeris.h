#ifndef ZEQ_RTCM3EPHEMERIS_H
#define ZEQ_RTCM3EPHEMERIS_H

#include "decoders/common/BitReader.h"
#include "core/glonassephemeris.h"
#include "core/gpsephemeris.h"

// Broadcast ephemeris messages, read right after the 12-bit message type.
// Each returns false (and leaves the record alone) when the message is
// shorter than its fields.

// Message 1019; the 10-bit week is resolved against the current GPS week.
bool decodeRtcm3GpsEphemeris(BitReader& reader, gpsephemeris& eph);
// Message 1020; gpsWeek and gpsTow are the parser's current GPS time.
bool decodeRtcm3GlonassEphemeris(BitReader& reader, int gpsWeek, int gpsSeconds,
                                 glonassephemeris& eph);

#endif
