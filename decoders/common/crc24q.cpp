#include "decoders/common/crc24q.h"

namespace {
struct Crc24qTable {
  unsigned int entries[256];
  Crc24qTable() {
    for (unsigned int i = 0; i < 256; ++i) {
      unsigned int crc = i << 16;
      for (int bit = 0; bit < 8; ++bit) {
        crc <<= 1;
        if (crc & 0x1000000) crc ^= 0x1864CFB;
      }
      entries[i] = crc & 0xFFFFFF;
    }
  }
};
}  // namespace

unsigned int crc24q(const unsigned char* data, std::size_t length) {
  static const Crc24qTable table;
  unsigned int crc = 0;
  for (std::size_t i = 0; i < length; ++i) {
    crc = ((crc << 8) & 0xFFFFFF) ^ table.entries[((crc >> 16) ^ data[i]) & 0xFF];
  }
  return crc;
}
