#ifndef ZEQ_RTCM3FRAMER_H
#define ZEQ_RTCM3FRAMER_H

#include <cstddef>

// The RTCM 3 transport frame, for both RTCM 3 decoders: the preamble 0xD3,
// six reserved bits, a 10-bit payload length, the payload and its CRC-24Q.
// Each caller has its own rule for the reserved bits.
class Rtcm3Framer {
 public:
  enum class Reserved { Any, MustBeZero };
  enum Result {
    NoFrame,      // no frame starts at the first byte
    NeedMore,     // a frame may start here; `total` bytes are needed
    CrcMismatch,  // a whole frame whose CRC is wrong
    Frame         // a whole, correct frame of `total` bytes
  };
  static constexpr std::size_t headerBytes = 3;
  static constexpr std::size_t overheadBytes = 6;  // header and CRC

  // Examines the bytes from data[0] on. total: the bytes the frame takes
  // (header, payload and CRC), or the bytes needed to know.
  static Result check(const unsigned char* data, std::size_t size, Reserved rule,
                      std::size_t& total);
  // The payload length named by a header.
  static std::size_t payloadLength(const unsigned char* header) {
    return (static_cast<std::size_t>(header[1] & 0x03) << 8) | header[2];
  }
};

#endif
