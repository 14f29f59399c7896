/*
 * Reads the length-prefixed antenna descriptor and, when flagged, the serial number behind it,
 * checking before each part that the packet has enough words.
 */
#include "decoders/rtcm2/RTCM2_23.h"

#include <cstdio>

#include "decoders/rtcm2/RTCM2packet.h"

namespace {
// Data words needed to hold the given number of bits.
unsigned wordsFor(unsigned bits) { return (bits + 23) / 24; }
}  // namespace

void RTCM2_23::extract(const RTCM2packet& P) {
  valid = P.isValid() && P.messageType() == 23;
  if (!valid) return;
  const unsigned N = static_cast<unsigned>(P.dataWords.size());
  if (N == 0) {
    std::fputs("RTCM2_23::extract: P.nDataWords()>=1\n", stderr);
    valid = false;
    return;
  }
  antType.clear();
  const unsigned n = P.getUnsignedBits(3, 5);
  valid = N >= wordsFor(8 * n + 8);
  if (!valid) return;
  for (unsigned i = 0; i < n; ++i) antType.append(static_cast<char>(P.getUnsignedBits(8 + 8 * i, 8)));
  valid = !P.overrun();
  if (!valid || P.getUnsignedBits(2, 1) != 1) return;
  // The serial's length sits behind the descriptor: with n = 20 it is read at bit 179 and the text
  // starts at bit 184, so 8 words are needed.
  valid = N >= wordsFor(8 * n + 24);
  if (!valid) return;
  const unsigned m = P.getUnsignedBits(8 * n + 19, 5);
  valid = N >= wordsFor(8 * (n + m) + 24);
  if (!valid) return;
  antSN.clear();
  for (unsigned i = 0; i < m; ++i) antSN.append(static_cast<char>(P.getUnsignedBits(8 * n + 24 + 8 * i, 8)));
  if (P.overrun()) valid = false;
}
