/*
 * Encodes RTCM 2 messages down to the transmitted bytes. rtcm2Observations and rtcm2Corrections
 * lay out the data bits in an Rtcm2Bits, packet puts two header words in front of its 24-bit
 * words, and word adds parity and packs the result. The encoder carries the last two parity bits
 * from one word to the next, so the words must be sent in the order they were built.
 */
#include "support/Rtcm2TestEncoder.h"

Rtcm2Bits& Rtcm2Bits::add(std::uint64_t value, int n) {
  // Bits above n are dropped, which lets addSigned pass a two's complement value: -1 in 4 bits
  // gives 1111.
  for (int i = n - 1; i >= 0; --i) bits_.push_back(((value >> i) & 1u) != 0);
  return *this;
}

std::vector<std::uint32_t> Rtcm2Bits::words() const {
  std::vector<std::uint32_t> out((bits_.size() + 23) / 24, 0u);
  for (std::size_t i = 0; i < bits_.size(); ++i)
    if (bits_[i]) out[i / 24] |= 1u << (23 - i % 24);
  return out;
}

unsigned Rtcm2TestEncoder::parity(std::uint32_t data24, bool d29s, bool d30s) {
  // IS-GPS-200 parity equations: which of d1..d24 enter D25..D30, and
  // whether D29* (false) or D30* (true) starts each sum.
  static const std::vector<int> terms[6] = {
      {1, 2, 3, 5, 6, 10, 11, 12, 13, 14, 17, 18, 20, 23},
      {2, 3, 4, 6, 7, 11, 12, 13, 14, 15, 18, 19, 21, 24},
      {1, 3, 4, 5, 7, 8, 12, 13, 14, 15, 16, 19, 20, 22},
      {2, 4, 5, 6, 8, 9, 13, 14, 15, 16, 17, 20, 21, 23},
      {1, 3, 5, 6, 7, 9, 10, 14, 15, 16, 17, 18, 21, 22, 24},
      {3, 5, 6, 8, 9, 10, 11, 13, 15, 19, 22, 23, 24},
  };
  static const bool fromD30[6] = {false, true, false, true, true, false};
  unsigned result = 0;
  for (int p = 0; p < 6; ++p) {
    bool b = fromD30[p] ? d30s : d29s;
    for (int k : terms[p]) b ^= ((data24 >> (24 - k)) & 1u) != 0;
    result = (result << 1) | (b ? 1u : 0u);
  }
  return result;
}

QByteArray Rtcm2TestEncoder::word(std::uint32_t data24) {
  data24 &= 0xFFFFFF;
  const unsigned par = parity(data24, d29star, d30star);
  // Parity is taken over the source bits; the complement comes afterwards and leaves the parity
  // bits as they are.
  const std::uint32_t sent = d30star ? (~data24 & 0xFFFFFF) : data24;
  const std::uint32_t w = (sent << 6) | par;
  QByteArray out;
  for (int g = 0; g < 5; ++g) {
    // Takes six bits from the top and mirrors them, since the first bit belongs in the LSB: 100000
    // becomes 000001 and goes out as 0x41.
    const unsigned six = (w >> (24 - 6 * g)) & 0x3F;
    unsigned reversed = 0;
    for (int b = 0; b < 6; ++b)
      if (six & (1u << b)) reversed |= 1u << (5 - b);
    out.append(static_cast<char>(0x40 | reversed));
  }
  d29star = (par & 2) != 0;
  d30star = (par & 1) != 0;
  last_ = w;
  return out;
}

QByteArray Rtcm2TestEncoder::leadWord(bool d30) {
  // Ends after two tries at most: the start value is even, so the next one differs in d24 alone,
  // which enters D30 and flips it.
  for (std::uint32_t data = 0x0A5A5A;; ++data) {
    if (((parity(data, d29star, d30star) & 1u) != 0) == d30) return word(data);
  }
}

QByteArray Rtcm2TestEncoder::packet(int type, unsigned zCount, const Rtcm2Bits& data, int stationId,
                                    int sequence, int nWords) {
  std::vector<std::uint32_t> words = data.words();
  // Cuts or zero-fills the data, and the header count below follows the new size. That field has 5
  // bits, so 31 data words is the most it can express.
  if (nWords >= 0) words.resize(static_cast<std::size_t>(nWords), 0u);
  const std::uint32_t h1 = (0x66u << 16) | ((type & 0x3Fu) << 10) | (stationId & 0x3FFu);
  const std::uint32_t h2 = ((zCount & 0x1FFFu) << 11) | ((sequence & 7u) << 8) |
                           ((static_cast<unsigned>(words.size()) & 0x1Fu) << 3);
  QByteArray out = word(h1);
  out += word(h2);
  for (std::uint32_t w : words) out += word(w);
  return out;
}

namespace {
// Frequency field: first bit L2, second bit the reserved flag.
unsigned frequencyField(int frequency) {
  switch (frequency) {
    case 1: return 0u;  // L1
    case 2: return 2u;  // L2
    default: return 1u;  // reserved
  }
}
}  // namespace

Rtcm2Bits rtcm2Observations(int type, int frequency, unsigned tomMicros,
                            const std::vector<Rtcm2ObsSat>& sats) {
  Rtcm2Bits b;
  b.add(frequencyField(frequency), 2).add(0, 2).add(tomMicros, 20);
  for (const Rtcm2ObsSat& s : sats) {
    // One satellite takes 1+1+1+5+8+32 = 48 bits, or two words. With the leading 24 bits, 3
    // satellites fill 7 words.
    b.add(1, 1).add(s.pCode ? 1 : 0, 1).add(s.glonass ? 1 : 0, 1).add(s.id & 31, 5);
    if (type == 18)
      b.add(5, 3).add(s.loss, 5);
    else
      b.add(7, 4).add(0, 4);
    b.addSigned(s.value, 32);
  }
  return b;
}

Rtcm2Bits rtcm2Corrections(int type, int frequency, unsigned tomMicros,
                           const std::vector<Rtcm2CorrSatData>& sats) {
  Rtcm2Bits b;
  b.add(frequencyField(frequency), 2).add(0, 2).add(tomMicros, 20);
  for (const Rtcm2CorrSatData& s : sats) {
    b.add(s.more ? 1 : 0, 1);
    // Both branches fill 48 bits per satellite, so no padding arises; for type 20 that is
    // 1+1+1+5+3+5+8+24.
    if (type == 20) {
      b.add(0, 1).add(s.glonass ? 1 : 0, 1).add(s.id & 31, 5).add(3, 3).add(s.loss, 5);
      b.add(s.iod, 8).addSigned(s.value, 24);
    } else {
      b.add(s.pCode ? 1 : 0, 1).add(s.glonass ? 1 : 0, 1).add(s.id & 31, 5);
      b.add(0, 1).add(0, 3).add(s.largeScale ? 1 : 0, 1).add(0, 3);
      b.add(s.iod, 8).addSigned(s.value, 16).add(0x7F, 8);
    }
  }
  return b;
}
