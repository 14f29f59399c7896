#ifndef ZEQ_RTCM3TESTENCODER_H
#define ZEQ_RTCM3TESTENCODER_H

#include <QByteArray>
#include <cstdint>
#include <vector>

#include "core/glonassephemeris.h"
#include "core/gpsephemeris.h"

// Builds RTCM 3 frames (preamble, length, payload, CRC-24Q) for tests,
// benchmarks and demo recordings. Observation satellites are given as raw
// field values so that every bit pattern, invalid markers included, can be
// produced; ephemeris records are quantised from their physical values.
class Rtcm3TestEncoder {
 public:
  // One satellite of an observation message, as its fields are sent.
  struct Satellite {
    int id = 1;            // GPS satellite ID or GLONASS slot (6 bits)
    int l1Code = 0;        // 0 C/A, 1 P
    int channel = 7;       // GLONASS frequency channel field: k + 7
    std::uint32_t l1Range = 0;     // 0.02 m
    std::int32_t l1Phase = 0;      // phaserange - pseudorange, 0.0005 m
    int l1Lock = 0;
    int ambiguity = 0;             // whole light-milliseconds
    int l1Cnr = 0;                 // 0.25 dB-Hz
    int l2Code = 0;
    std::int32_t l2Difference = 0; // 0.02 m
    std::int32_t l2Phase = 0;      // 0.0005 m
    int l2Lock = 0;
    int l2Cnr = 0;
  };
  enum : std::int32_t { invalidPhase = -524288, invalidL2Difference = -8192 };

  // Raw fields from measurements: pseudoranges in metres (L1 absolute, its
  // whole light-milliseconds going into the ambiguity field), phases in
  // cycles of the given wavelengths, strengths in dB-Hz.
  static Satellite satelliteFromMeasurements(int id, double c1Metres, double l1Cycles,
                                             double wavelength1, double p2Metres,
                                             double l2Cycles, double wavelength2,
                                             double s1, double s2, bool glonass = false);

  // Header, payload bytes and CRC around a payload.
  static QByteArray frame(const QByteArray& payload);

  // Messages 1001 to 1004 (epochTime: ms of the GPS week).
  static QByteArray gpsObservations(int type, std::uint32_t epochTimeMs, bool synchronous,
                                    const std::vector<Satellite>& satellites,
                                    int stationId = 0);
  // Messages 1009 to 1012 (epochTime: ms of the GLONASS day, UTC + 3 h).
  static QByteArray glonassObservations(int type, std::uint32_t epochTimeMs, bool synchronous,
                                        const std::vector<Satellite>& satellites,
                                        int stationId = 0);
  // Message 1005 (height < 0) or 1006; coordinates and height in metres.
  static QByteArray referencePoint(double x, double y, double z, double height = -1,
                                   int stationId = 0);
  // Message 1007, 1008 or 1033 with the given antenna descriptor.
  static QByteArray antennaDescriptor(int type, const QByteArray& descriptor,
                                      const QByteArray& serial = QByteArray(),
                                      int stationId = 0);
  // Message 1019; the week is sent modulo 1024.
  static QByteArray gpsEphemeris(const gpsephemeris& eph);
  // Message 1020; gpsWeek and gpsTow are not part of the message.
  static QByteArray glonassEphemeris(const glonassephemeris& eph);
};

#endif
