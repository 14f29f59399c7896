#ifndef ZEQ_BITREADER_H
#define ZEQ_BITREADER_H

#include <cstddef>
#include <cstdint>

// Reads bit fields most significant bit first from a byte block. It never
// reads outside the block: bits past its end read as 0 and mark the reader
// as overrun, so a message shorter than its fields can be detected and
// dropped by the caller.
class BitReader {
 public:
  BitReader(const unsigned char* data, std::size_t sizeBytes, std::size_t startBit = 0)
      : data_(data), sizeBits_(sizeBytes * 8), pos_(startBit) {}

  // Unsigned field of up to 64 bits. Inline for a field of up to 57 bits
  // that lies within the eight bytes from its first one; near the end of
  // the block, or wider, it is read piece by piece.
  std::uint64_t getBits(unsigned n) {
    const std::size_t byteIndex = pos_ >> 3;
    if (n - 1 < 57 && byteIndex + 8 <= (sizeBits_ >> 3)) {
      const unsigned bitInByte = static_cast<unsigned>(pos_ & 7);
      pos_ += n;
      return (bigEndianWord(data_ + byteIndex) << bitInByte) >> (64 - n);
    }
    return getBitsPiecewise(n);
  }
  // Two's complement field, sign-extended.
  std::int64_t getSignedBits(unsigned n) {
    if (n == 0) return 0;
    if (n > 64) n = 64;
    const std::uint64_t raw = getBits(n);
    if (n == 64) return static_cast<std::int64_t>(raw);
    const std::uint64_t sign = std::uint64_t(1) << (n - 1);
    return static_cast<std::int64_t>((raw ^ sign) - sign);
  }
  // Sign-magnitude field: first bit the sign (1 = negative).
  std::int64_t getSignMagnitudeBits(unsigned n);
  void skip(unsigned n);

  std::size_t position() const { return pos_; }
  std::size_t bitsLeft() const { return pos_ < sizeBits_ ? sizeBits_ - pos_ : 0; }
  bool overrun() const { return overrun_; }

 private:
  // Eight bytes as one big-endian word (compilers make this one load).
  static std::uint64_t bigEndianWord(const unsigned char* p) {
    return std::uint64_t(p[0]) << 56 | std::uint64_t(p[1]) << 48 | std::uint64_t(p[2]) << 40 |
           std::uint64_t(p[3]) << 32 | std::uint64_t(p[4]) << 24 | std::uint64_t(p[5]) << 16 |
           std::uint64_t(p[6]) << 8 | std::uint64_t(p[7]);
  }
  std::uint64_t getBitsPiecewise(unsigned n);

  const unsigned char* data_;
  std::size_t sizeBits_;
  std::size_t pos_;
  bool overrun_ = false;
};

// One field at a bit offset of a byte block (0 for bits outside it).
std::uint64_t extractBits(const unsigned char* data, std::size_t sizeBytes, std::size_t startBit,
                          unsigned n);

#endif
