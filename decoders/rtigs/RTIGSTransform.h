#ifndef ZEQ_RTIGSTRANSFORM_H
#define ZEQ_RTIGSTRANSFORM_H

#include <array>
#include <cstddef>
#include <cstdint>

struct gpsephemeris;

// Turns single RTIGS records into satellite observations and GPS ephemeris.
// Callers hand over one complete record whose byte count has already been
// checked against the bytes held; nothing here reads past that record.
class RTIGSTransform {
 public:
  enum {
    obsRecordId = 200,
    ephRecordId = 300,
    headerSize = 12,
    satBlockSize = 21,
    maxSatellites = 12,
    subframeBytes = 72,
    ephRecordSize = headerSize + subframeBytes,
    ephBlockSize = 8 + subframeBytes,
    slotCount = 32,
  };

  struct SatSlot {
    std::uint32_t gpsTime = 0;
    unsigned char prn = 0;
    double caRange = 0;
    double P1 = 0;
    double L1 = 0;
    double P2 = 0;
    double L2 = 0;
    float snrCA = 0;
    float snrL2 = 0;
  };

  RTIGSTransform();

  // 16-bit fields at offsets 0 and 8 of a record of at least 10 bytes.
  static unsigned recordId(const unsigned char* record);
  static unsigned recordLength(const unsigned char* record);
  // Seconds since the start of GPS time, header offset 4.
  static std::uint32_t recordGpsTime(const unsigned char* record);

  // One observation record of `length` bytes into satSlots. Returns the number
  // of satellites accepted, -1 when the satellite count does not fit the record.
  int decodeObsRecord(const unsigned char* record, std::size_t length);

  // One ephemeris record of `length` bytes: stores its block in ephBlocks and
  // returns 1 with the PRN, or -1 when the record carries no valid satellite.
  int decodeEphRecord(const unsigned char* record, std::size_t length, int& prn);

  // The stored block of a PRN (1 to 32) as ephemeris values. The full week is
  // the one nearest the current GPS time.
  void subframesToEphemeris(int prn, gpsephemeris& eph) const;

  const SatSlot& slot(int index) const { return satSlots[index]; }

 private:
  // Returns 1 for a block taken into slot `accepted`, 0 for a block without a
  // C/A range (skipped whole), -1 when no block fits, -2 for a bad PRN.
  int decodeSatObservation(const unsigned char* record, std::size_t length, std::size_t& position,
                           int accepted, std::uint32_t gpsTime);
  // The C/A block: the flag bits and the range in metres.
  double decodeCARange(const unsigned char* field);
  // An L1 or L2 block: code difference and phase term in metres.
  static void decodeCodePhase(const unsigned char* field, bool rollover, double& codeDiff,
                              double& phase);

  std::array<SatSlot, slotCount> satSlots;
  std::array<std::array<unsigned char, ephBlockSize>, slotCount> ephBlocks;

  bool caValid = false;
  bool rolloverL2 = false;
  bool rolloverL1 = false;
};

#endif
