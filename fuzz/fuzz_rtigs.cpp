#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "decoders/rtigs/RTIGSDecoder.h"

namespace {

struct Input {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t pos = 0;
  std::uint8_t next() { return pos < size ? data[pos++] : 0; }
  bool done() const { return pos >= size; }
};

// Random bytes rarely form a header whose byte count fits, so half of the
// inputs are read as a list of records whose headers are made to fit (or,
// on request, carry a byte count taken from the input).
std::string framedRecords(Input& in) {
  std::string out;
  while (!in.done()) {
    const std::uint8_t sel = in.next();
    const bool eph = sel & 1;
    const unsigned blocks = (sel >> 1) % 14;
    const std::size_t body = eph ? 72 : blocks * 21;
    unsigned length = static_cast<unsigned>(12 + body);
    if (sel & 0x80) length = (unsigned(in.next()) << 8) | in.next();
    const unsigned id = eph ? 300 : 200;
    out += char(id >> 8);
    out += char(id & 0xFF);
    out += '\0';
    out += '\0';
    for (int k = 0; k < 4; ++k) out += char(in.next());
    out += char(length >> 8);
    out += char(length & 0xFF);
    out += '\0';
    out += eph ? char(in.next()) : char(blocks);
    for (std::size_t k = 0; k < body; ++k) out += char(in.next());
  }
  return out;
}

}  // namespace

// The first byte sets the block size, so that records also arrive split
// over several calls as they do from a socket, and the kind of input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t block = 1 + (data[0] & 0x7F) * 8;
  Input in{data + 1, size - 1};
  const std::string stream = (data[0] & 0x80)
                                 ? framedRecords(in)
                                 : std::string(reinterpret_cast<const char*>(in.data), in.size);
  RTIGSDecoder decoder;
  std::vector<std::string> errors;
  for (std::size_t pos = 0; pos < stream.size(); pos += block) {
    const std::size_t n = stream.size() - pos < block ? stream.size() - pos : block;
    decoder.decode(stream.data() + pos, static_cast<int>(n), errors);
    decoder.decodedObs.clear();
  }
  decoder.decode(nullptr, 0, errors);
  return 0;
}
