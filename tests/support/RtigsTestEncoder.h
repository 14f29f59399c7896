#ifndef ZEQ_RTIGSTESTENCODER_H
#define ZEQ_RTIGSTESTENCODER_H

#include <QByteArray>
#include <QList>
#include <cstdint>

#include "core/gpsephemeris.h"

// Builds RTIGS records from values, field by field, big-endian and most
// significant bit first, independently of the decoder.
namespace RtigsTestEncoder {

// One satellite block of an observation record. Code differences are in
// millimetres, phase terms in units of 0.00002 m; a negative value sets the
// sign bit and encodes its magnitude.
struct Satellite {
  int prn = 1;
  int issueOfData = 0;
  bool caValid = true;
  bool unusedFlag = false;
  bool rolloverL1 = false;
  bool rolloverL2 = false;
  std::uint64_t rangeMm = 0;  // 36 bits
  int snrCA = 0;
  std::int64_t codeL2Mm = 0;    // P2 - C/A, 17-bit magnitude
  std::int64_t phaseL2 = 0;     // 21-bit magnitude
  int snrL2 = 0;
  std::int64_t codeL1Mm = 0;    // P1 - C/A
  std::int64_t phaseL1 = 0;
  int snrL1 = 0;
};

// The 12-byte header. A negative length means the real length.
QByteArray header(unsigned recordId, std::uint32_t gpsTime, int length, int byte11,
                  unsigned station = 0);

// Observation record; count < 0 takes the number of blocks given, length < 0
// the real length.
QByteArray observationRecord(std::uint32_t gpsTime, const QList<Satellite>& satellites,
                             int count = -1, int length = -1);

// Ephemeris record from the values of a record (angles in radians, which are
// sent in semicircles) plus the raw fields that the record does not keep
// whole: the 10-bit week and the 6-bit health. prn < 0 takes eph.prn.
QByteArray ephemerisRecord(std::uint32_t gpsTime, const gpsephemeris& eph, int week10,
                           int health6, int prn = -1, int length = -1);

// The step of each double field of the ephemeris record, for comparisons.
double ephemerisResolution(const char* field);

}  // namespace RtigsTestEncoder

#endif
