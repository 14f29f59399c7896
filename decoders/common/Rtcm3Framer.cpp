/*
 * Tests the start of a buffer for a frame in steps, each taken only when its bytes are there, so
 * nothing past size is read.
 */
#include "decoders/common/Rtcm3Framer.h"

#include "decoders/common/crc24q.h"

Rtcm3Framer::Result Rtcm3Framer::check(const unsigned char* data, std::size_t size, Reserved rule,
                                       std::size_t& total) {
  total = headerBytes;
  if (size < 1) return NeedMore;
  if (data[0] != 0xD3) return NoFrame;
  if (size < headerBytes) return NeedMore;
  if (rule == Reserved::MustBeZero && (data[1] & 0xFC) != 0) return NoFrame;
  const std::size_t length = payloadLength(data);
  // A payload of 19 bytes gives 25: 3 of header, 19 of payload, 3 of CRC.
  total = length + overheadBytes;
  if (size < total) return NeedMore;
  const unsigned int sent = (static_cast<unsigned int>(data[length + 3]) << 16) |
                            (static_cast<unsigned int>(data[length + 4]) << 8) | data[length + 5];
  return crc24q(data, length + headerBytes) == sent ? Frame : CrcMismatch;
}
