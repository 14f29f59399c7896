#ifndef ZEQ_TEST_RTCM2TESTENCODER_H
#define ZEQ_TEST_RTCM2TESTENCODER_H

#include <QByteArray>
#include <cstdint>
#include <vector>

// Data bits of an RTCM 2 message, first bit first, cut into 24-bit words.
class Rtcm2Bits {
 public:
  // Appends the n low bits of value (n <= 32), most significant first.
  Rtcm2Bits& add(std::uint64_t value, int n);
  Rtcm2Bits& addSigned(std::int64_t value, int n) { return add(static_cast<std::uint64_t>(value), n); }
  int size() const { return static_cast<int>(bits_.size()); }
  // The bits padded with zeros to whole 24-bit words.
  std::vector<std::uint32_t> words() const;

 private:
  std::vector<bool> bits_;
};

// One satellite of a message 18 or 19: value is the raw carrier phase
// (1/256 cycle, sent with inverted sign) or pseudorange (0.02 m).
struct Rtcm2ObsSat {
  int id = 1;  // 32 is sent as 0
  bool glonass = false;
  bool pCode = false;
  int loss = 0;
  std::int64_t value = 0;
};

// One satellite of a message 20 (value: phase correction, 1/256 cycle) or
// 21 (value: pseudorange correction in units of 0.02 m or 0.32 m).
struct Rtcm2CorrSatData {
  int id = 1;
  bool glonass = false;
  bool pCode = false;
  bool largeScale = false;
  bool more = false;  // more messages of this epoch follow
  int loss = 0;
  int iod = 0;
  std::int64_t value = 0;
};

// Data bits of messages 18/19 and 20/21 on frequency 1 or 2; any other
// frequency sends the reserved value.
Rtcm2Bits rtcm2Observations(int type, int frequency, unsigned tomMicros,
                            const std::vector<Rtcm2ObsSat>& sats);
Rtcm2Bits rtcm2Corrections(int type, int frequency, unsigned tomMicros,
                           const std::vector<Rtcm2CorrSatData>& sats);

// Builds an RTCM 2 byte stream: 30-bit words with the GPS parity, data bits
// complemented after a word ending in a set D30, packed six bits per byte
// (first bit in the LSB, bit 6 set).
class Rtcm2TestEncoder {
 public:
  // Parity bits D25..D30 (D25 the MSB) of 24 source data bits, given the
  // last two bits of the word before.
  static unsigned parity(std::uint32_t data24, bool d29star, bool d30star);

  // One word; the running D29*/D30* follow.
  QByteArray word(std::uint32_t data24);
  // A word whose last bit D30 is as asked, to precede a header.
  QByteArray leadWord(bool d30);
  // Header words and data words. N is the number of data words (taken from
  // the bits when negative).
  QByteArray packet(int type, unsigned zCount, const Rtcm2Bits& data, int stationId = 205,
                    int sequence = 0, int nWords = -1);
  // The 30 transmitted bits of the last word (after complementing).
  std::uint32_t lastTransmitted() const { return last_; }

  bool d29star = false;
  bool d30star = false;

 private:
  std::uint32_t last_ = 0;
};

#endif
