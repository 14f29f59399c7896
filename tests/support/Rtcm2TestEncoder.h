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
