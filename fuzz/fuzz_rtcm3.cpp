#include <cstddef>
#include <cstdint>
#include <memory>

#include "decoders/rtcm3/Rtcm3ParserState.h"

// Arbitrary bytes through the RTCM 3 parser, fed as the stream decoder feeds
// them: byte by byte, parsing until nothing is left to report.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Rtcm3ParserState* state = new Rtcm3ParserState();
  rtcm3ResetState(*state);
  // The first byte picks the parser's starting time, so that both a known and
  // an unknown week (GPS observations skipped) are reached.
  state->gpsWeek = size > 0 && (data[0] & 1) ? 0 : 1620;
  state->gpsSeconds = size > 0 ? (data[0] * 2371) % 604800 : 0;
  for (std::size_t i = 0; i < size; ++i) {
    if (!rtcm3StoreByte(*state, data[i])) continue;
    for (Rtcm3Result r = rtcm3Parse(*state); r.kind != Rtcm3Result::Nothing;
         r = rtcm3Parse(*state)) {
      if (r.completesEpoch()) {
        const Rtcm3EpochData& e = state->completedEpoch();
        if (e.satCount < 0 || e.satCount > RTCM3_MAXSATS) __builtin_trap();
      }
      if (state->bufferedBytes > RTCM3_MAXFRAME + 1) __builtin_trap();
    }
  }
  return 0;
}
