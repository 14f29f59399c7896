#include "decoders/common/crc24q.h"

#include <cstdint>

namespace {
// The CRC kept in the top 24 bits of a 32-bit register (the generator
// shifted up by 8), so that eight bytes go in one step: table k gives the
// effect of a byte followed by k zero bytes.
struct Crc24qTables {
  std::uint32_t t[8][256];
  Crc24qTables() {
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t crc = i << 24;
      for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x864CFB00u : crc << 1;
      t[0][i] = crc;
    }
    for (int k = 1; k < 8; ++k) {
      for (int i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] << 8) ^ t[0][t[k - 1][i] >> 24];
    }
  }
};

std::uint32_t bigEndian32(const unsigned char* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}
}  // namespace

unsigned int crc24q(const unsigned char* data, std::size_t length) {
  static const Crc24qTables tables;
  const auto& t = tables.t;
  std::uint32_t crc = 0;
  std::size_t i = 0;
  for (; i + 8 <= length; i += 8) {
    const std::uint32_t hi = crc ^ bigEndian32(data + i);
    const std::uint32_t lo = bigEndian32(data + i + 4);
    crc = t[7][hi >> 24] ^ t[6][(hi >> 16) & 0xFF] ^ t[5][(hi >> 8) & 0xFF] ^ t[4][hi & 0xFF] ^
          t[3][lo >> 24] ^ t[2][(lo >> 16) & 0xFF] ^ t[1][(lo >> 8) & 0xFF] ^ t[0][lo & 0xFF];
  }
  for (; i < length; ++i) crc = (crc << 8) ^ t[0][(crc >> 24) ^ data[i]];
  return crc >> 8;
}
