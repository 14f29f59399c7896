#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "decoders/rtigs/RTIGSDecoder.h"

// The first byte sets the block size, so that records also arrive split
// over several calls as they do from a socket.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t block = 1 + data[0];
  ++data;
  --size;
  RTIGSDecoder decoder;
  std::vector<std::string> errors;
  for (std::size_t pos = 0; pos < size; pos += block) {
    const std::size_t n = size - pos < block ? size - pos : block;
    decoder.decode(reinterpret_cast<const char*>(data + pos), static_cast<int>(n), errors);
    for (const p_obs& obs : decoder.decodedObs) delete obs.data();
    decoder.decodedObs.clear();
  }
  decoder.decode(nullptr, 0, errors);
  return 0;
}
