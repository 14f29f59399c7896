/*
 * Gathers byte by byte the fields that the inline eight-byte read cannot take, and steps over
 * unwanted ones. The position moves on even past the end of the block, so once a reader has
 * overrun, later fields read as 0 too.
 */
#include "decoders/common/BitReader.h"

std::uint64_t BitReader::getBitsPiecewise(unsigned n) {
  if (n == 0) return 0;
  if (n > 64) n = 64;
  std::uint64_t value = 0;
  unsigned remaining = n;
  while (remaining > 0) {
    if (pos_ >= sizeBits_) {
      overrun_ = true;
      value = remaining >= 64 ? 0 : value << remaining;
      pos_ += remaining;
      break;
    }
    const std::size_t byteIndex = pos_ >> 3;
    const unsigned bitInByte = static_cast<unsigned>(pos_ & 7);
    const unsigned available = 8 - bitInByte;
    const unsigned take = remaining < available ? remaining : available;
    const unsigned byte = data_[byteIndex];
    // With 5 bits wanted from bit 6 of a byte, the first pass takes its 2 low bits and the second
    // the top 3 of the next byte.
    const unsigned bits = (byte >> (available - take)) & ((1u << take) - 1u);
    value = (take == 64 ? 0 : value << take) | bits;
    pos_ += take;
    remaining -= take;
  }
  return value;
}

std::int64_t BitReader::getSignMagnitudeBits(unsigned n) {
  if (n == 0) return 0;
  const bool negative = getBits(1) != 0;
  const std::int64_t magnitude = static_cast<std::int64_t>(getBits(n - 1));
  return negative ? -magnitude : magnitude;
}

void BitReader::skip(unsigned n) {
  pos_ += n;
  if (pos_ > sizeBits_) overrun_ = true;
}

std::uint64_t extractBits(const unsigned char* data, std::size_t sizeBytes, std::size_t startBit,
                          unsigned n) {
  BitReader reader(data, sizeBytes, startBit);
  return reader.getBits(n);
}
