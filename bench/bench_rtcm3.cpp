#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "decoders/rtcm3/Rtcm3ParserState.h"

namespace {

std::vector<unsigned char> readFile(const std::string& path) {
  std::vector<unsigned char> bytes;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    unsigned char buf[65536];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof(buf), f)) > 0;) {
      bytes.insert(bytes.end(), buf, buf + n);
    }
    std::fclose(f);
  }
  return bytes;
}

// Parses one recording per iteration the way the stream decoder feeds it.
void parseRecording(benchmark::State& bench, const char* name, int week, int seconds) {
  const std::vector<unsigned char> bytes = readFile(std::string(ZEQ_DATA_DIR "/rtcm3/") + name);
  if (bytes.empty()) {
    bench.SkipWithError("recording missing");
    return;
  }
  auto state = std::make_unique<Rtcm3ParserState>();
  long long epochs = 0;
  for (auto _ : bench) {
    rtcm3ResetState(*state);
    state->gpsWeek = week;
    state->gpsSeconds = seconds;
    for (unsigned char byte : bytes) {
      if (!rtcm3StoreByte(*state, byte)) continue;
      for (Rtcm3Result r = rtcm3Parse(*state); r.kind != Rtcm3Result::Nothing;
           r = rtcm3Parse(*state)) {
        epochs += r.completesEpoch();
      }
    }
    benchmark::DoNotOptimize(epochs);
  }
  bench.SetBytesProcessed(static_cast<int64_t>(bench.iterations()) *
                          static_cast<int64_t>(bytes.size()));
  bench.counters["epochs"] = benchmark::Counter(static_cast<double>(epochs),
                                                benchmark::Counter::kAvgIterations);
}

}  // namespace

// Starting GPS times a little before each recording.
BENCHMARK_CAPTURE(parseRecording, gras, "gras-2011-03-01.rtcm3", 1625, 194205);
BENCHMARK_CAPTURE(parseRecording, usno, "usno-2011-03-01.rtcm3", 1625, 194445);
BENCHMARK_CAPTURE(parseRecording, bndm, "bndm-2020-01-25.rtcm3", 2089, 526568);
BENCHMARK_CAPTURE(parseRecording, eph, "eph-2024-08-18.rtcm3", 2328, 76458);

BENCHMARK_MAIN();
