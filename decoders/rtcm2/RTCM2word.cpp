#include "decoders/rtcm2/RTCM2word.h"

#include <array>
#include <initializer_list>

namespace {

// RTCM 2 sends the first bit of each six-bit group in the byte's LSB.
constexpr std::array<unsigned char, 64> makeReverseTable() {
  std::array<unsigned char, 64> t{};
  for (unsigned v = 0; v < 64; ++v) {
    unsigned r = 0;
    for (unsigned b = 0; b < 6; ++b)
      if (v & (1u << b)) r |= 1u << (5 - b);
    t[v] = static_cast<unsigned char>(r);
  }
  return t;
}

constexpr std::array<unsigned char, 256> makeParityTable() {
  std::array<unsigned char, 256> t{};
  for (unsigned v = 0; v < 256; ++v) {
    unsigned p = 0;
    for (unsigned b = 0; b < 8; ++b) p ^= (v >> b) & 1u;
    t[v] = static_cast<unsigned char>(p);
  }
  return t;
}

constexpr auto kReverse = makeReverseTable();
constexpr auto kParity = makeParityTable();

// Data bit d1..d24 lies in register bit 30 - k; D29* in bit 31, D30* in 30.
constexpr std::uint32_t kD29star = 1u << 31;
constexpr std::uint32_t kD30star = 1u << 30;
constexpr std::uint32_t dataBits(std::initializer_list<int> ks) {
  std::uint32_t m = 0;
  for (int k : ks) m |= 1u << (30 - k);
  return m;
}

// GPS navigation message parity equations, D25 first.
constexpr std::array<std::uint32_t, 6> kParityMasks = {
    kD29star | dataBits({1, 2, 3, 5, 6, 10, 11, 12, 13, 14, 17, 18, 20, 23}),
    kD30star | dataBits({2, 3, 4, 6, 7, 11, 12, 13, 14, 15, 18, 19, 21, 24}),
    kD29star | dataBits({1, 3, 4, 5, 7, 8, 12, 13, 14, 15, 16, 19, 20, 22}),
    kD30star | dataBits({2, 4, 5, 6, 8, 9, 13, 14, 15, 16, 17, 20, 21, 23}),
    kD30star | dataBits({1, 3, 5, 6, 7, 9, 10, 14, 15, 16, 17, 18, 21, 22, 24}),
    kD29star | dataBits({3, 5, 6, 8, 9, 10, 11, 13, 15, 19, 22, 23, 24}),
};

constexpr std::uint32_t kDataMask = 0x3FFFFFC0u;

unsigned parity32(std::uint32_t v) {
  return kParity[v & 0xFF] ^ kParity[(v >> 8) & 0xFF] ^ kParity[(v >> 16) & 0xFF] ^
         kParity[(v >> 24) & 0xFF];
}

}  // namespace

void RTCM2word::appendByte(unsigned char byte) {
  if ((byte & 0x40) == 0) return;
  bits = (bits << 6) | kReverse[byte & 0x3F];
}

bool RTCM2word::parityOk() const {
  std::uint32_t w = bits;
  if (w & kD30star) w ^= kDataMask;
  unsigned parity = 0;
  for (std::uint32_t mask : kParityMasks) parity = (parity << 1) | parity32(w & mask);
  return parity == (bits & 0x3F);
}

std::uint32_t RTCM2word::dataValue() const {
  if (!parityOk()) return 0;
  std::uint32_t w = bits;
  if (w & kD30star) w ^= kDataMask;
  return w & 0x3FFFFFFFu;
}

bool RTCM2word::isHeaderWord() const {
  // Preamble first (as sent: inverted after a set D30*), the parity only
  // for candidates: the search runs this at every byte.
  const std::uint32_t preamble = (bits >> 22) & 0xFF;
  return preamble == ((bits & kD30star) ? 0x99u : 0x66u) && parityOk();
}

void RTCM2word::readFromString(const QByteArray& buf) { readFromString(buf.constData(), buf.size()); }

void RTCM2word::readFromString(const char* data, int size) {
  if (size < 5) return;
  for (int i = 0; i < 5; ++i) appendByte(static_cast<unsigned char>(data[i]));
}
