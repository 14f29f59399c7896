#ifndef ZEQ_FUZZ_RTCM3FUZZFRAMES_H
#define ZEQ_FUZZ_RTCM3FUZZFRAMES_H

#include <cstddef>
#include <vector>

#include "decoders/common/Rtcm3Framer.h"
#include "decoders/common/crc24q.h"

// Gives every RTCM 3 frame candidate in the bytes a correct CRC, so that the
// fuzzer reaches the message decoding; with retypeEvery n > 0 every n-th
// frame also becomes one of the correction messages 4050 to 4057 (the
// recordings hold none of them). Frames are found by the decoder's own rule
// for the reserved bits.
inline void repairRtcm3Crcs(std::vector<unsigned char>& bytes, int retypeEvery,
                            Rtcm3Framer::Reserved rule) {
  std::size_t pos = 0;
  int frames = 0;
  while (pos + 6 <= bytes.size()) {
    std::size_t total = 0;
    const Rtcm3Framer::Result found =
        Rtcm3Framer::check(&bytes[pos], bytes.size() - pos, rule, total);
    const std::size_t length = Rtcm3Framer::payloadLength(&bytes[pos]);
    if (found == Rtcm3Framer::NoFrame || found == Rtcm3Framer::NeedMore) {
      ++pos;
      continue;
    }
    if (retypeEvery > 0 && length >= 2 && frames++ % retypeEvery == retypeEvery - 1) {
      const unsigned type = 4050 + ((bytes[pos + 3] ^ bytes[pos + 4]) & 7);
      bytes[pos + 3] = static_cast<unsigned char>(type >> 4);
      bytes[pos + 4] = static_cast<unsigned char>(((type & 0x0F) << 4) | (bytes[pos + 4] & 0x0F));
    }
    const unsigned int crc = crc24q(&bytes[pos], length + 3);
    bytes[pos + length + 3] = static_cast<unsigned char>(crc >> 16);
    bytes[pos + length + 4] = static_cast<unsigned char>(crc >> 8);
    bytes[pos + length + 5] = static_cast<unsigned char>(crc);
    pos += length + 6;
  }
}

#endif
