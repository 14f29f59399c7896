#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>
#include <QUrl>
#include <sys/resource.h>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/gnssConstants.h"
#include "core/gpsTime.h"
#include "core/zeqSettings.h"
#include "decoders/rtcm3/RTCM3Decoder.h"
#include "decoders/rtcm3/Rtcm3ParserState.h"
#include "files/zeqRinex.h"
#include "support/Rtcm3TestEncoder.h"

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

// CPU seconds of this thread: its own (user) or with the kernel's.
double threadSeconds(bool withKernel) {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  double s = double(usage.ru_utime.tv_sec) + double(usage.ru_utime.tv_usec) * 1e-6;
  if (withKernel) s += double(usage.ru_stime.tv_sec) + double(usage.ru_stime.tv_usec) * 1e-6;
  return s;
}

// A live stream's second: a synchronous 1004 of GPS satellites and a
// closing 1012 of GLONASS ones, count satellites in all.
QByteArray liveEpoch(int station, int count, qint64 gpsSecond) {
  const double c = 299792458.0;
  std::vector<Rtcm3TestEncoder::Satellite> gps;
  std::vector<Rtcm3TestEncoder::Satellite> glo;
  for (int i = 0; i < count; ++i) {
    const bool glonass = i % 5 >= 3;
    const int id = 1 + (station + i * 7) % (glonass ? 24 : 32);
    const int k = glonass ? id % 14 - 7 : 0;
    const double f1 = glonass ? 1602e6 + k * 562500.0 : 1575.42e6;
    const double f2 = glonass ? 1246e6 + k * 437500.0 : 1227.60e6;
    const double range = 20e6 + 230e3 * i + 450.0 * double(gpsSecond % 3600) * (i % 2 ? 1 : -1);
    Rtcm3TestEncoder::Satellite s = Rtcm3TestEncoder::satelliteFromMeasurements(
        id, range, range * f1 / c + 0.25, c / f1, range + 2.7, range * f2 / c + 0.5, c / f2,
        46.0 - 0.5 * i, 39.0 - 0.5 * i, glonass);
    s.channel = k + 7;
    (glonass ? glo : gps).push_back(s);
  }
  const qint64 leap = 18;
  const qint64 gloDayS = ((gpsSecond % 86400) - leap + 10800 + 86400) % 86400;
  return Rtcm3TestEncoder::gpsObservations(1004, std::uint32_t((gpsSecond % kSecondsPerWeek) * 1000),
                                           true, gps, station) +
         Rtcm3TestEncoder::glonassObservations(1012, std::uint32_t(gloDayS * 1000), false, glo,
                                               station);
}

// The stream thread's unit of work per second: decode one epoch's bytes,
// hand its observations to the RINEX writer and end the pass (one write).
// Many streams take turns, as their threads do, so that each pass finds its
// state out of the caches; range(0) streams, range(1) the RINEX version.
void streamPass(benchmark::State& bench) {
  const int streams = int(bench.range(0));
  const int kSeconds = 60;
  // In memory where the host has it: the file system's own cost varies
  // most between runs.
  QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists()
                        ? QStringLiteral("/dev/shm/bench_rtcm3-XXXXXX")
                        : QDir::tempPath() + QStringLiteral("/bench_rtcm3-XXXXXX"));
  auto settings = std::make_shared<zeqSettings>();
  settings->rnxPath = dir.path();
  settings->rnxIntr = QStringLiteral("1 hour");
  settings->rinexVersion = int(bench.range(1));
  int week = 0;
  double seconds = 0;
  currentGpsWeekAndSeconds(week, seconds);
  const qint64 first = qint64(week) * kSecondsPerWeek + qint64(seconds) - kSeconds;
  struct Stream {
    std::unique_ptr<RTCM3Decoder> decoder;
    std::unique_ptr<zeqRinex> writer;
    std::vector<QByteArray> epochs;
  };
  std::vector<Stream> all(static_cast<std::size_t>(streams));
  for (int n = 0; n < streams; ++n) {
    const QByteArray id = "ST" + QByteArray::number(n);
    Stream& s = all[std::size_t(n)];
    s.decoder = std::make_unique<RTCM3Decoder>(QString::fromLatin1(id));
    s.writer = std::make_unique<zeqRinex>(id, QUrl("http://127.0.0.1:2101/" + id), "RTCM_3",
                                          "50.0", "8.0", "no", settings);
    for (int e = 0; e < kSeconds; ++e) s.epochs.push_back(liveEpoch(n, 10 + (n + e) % 11, first + e));
  }
  std::vector<std::string> errors;
  long long observations = 0;
  std::size_t round = 0;
  const double userStart = threadSeconds(false);
  const double cpuStart = threadSeconds(true);
  for (auto _ : bench) {
    // Each stream's recorded minute again and again, its epochs later each time.
    const std::size_t e = round % kSeconds;
    for (Stream& s : all) {
      const QByteArray& bytes = s.epochs[e];
      s.decoder->decode(bytes.constData(), int(bytes.size()), errors);
      for (t_obs& obs : s.decoder->decodedObs) {
        obs.obsData.GPSWeeks += double(round / kSeconds) * kSeconds;
        const long T = long(obs.obsData.GPSWeek) * kSecondsPerWeek + std::lround(obs.obsData.GPSWeeks);
        s.writer->bufferObservation(obs);
        s.writer->writeBufferedEpoch(T);
      }
      observations += qint64(s.decoder->decodedObs.size());
      s.writer->endOfPass();
      // The observations leave as the pass's batch, the list with them.
      const std::vector<t_obs> batch = std::move(s.decoder->decodedObs);
      s.decoder->decodedObs.clear();
      s.decoder->decodedTypes.clear();
    }
    ++round;
  }
  const double passes = double(bench.iterations()) * streams;
  // The program's own share apart: the kernel's for the writes varies most.
  bench.counters["user_us_per_pass"] = (threadSeconds(false) - userStart) * 1e6 / passes;
  bench.counters["cpu_us_per_pass"] = (threadSeconds(true) - cpuStart) * 1e6 / passes;
  bench.counters["obs_per_pass"] =
      benchmark::Counter(double(observations) / (double(bench.iterations()) * streams));
}

}  // namespace

// A fixed number of rounds: every pass adds its epoch to a file.
BENCHMARK(streamPass)->Args({1, 2})->Args({1, 3})->Iterations(40000)->Unit(benchmark::kMicrosecond);
BENCHMARK(streamPass)->Args({300, 2})->Args({300, 3})->Iterations(120)->Unit(benchmark::kMillisecond);

// Starting GPS times a little before each recording.
BENCHMARK_CAPTURE(parseRecording, gras, "gras-2011-03-01.rtcm3", 1625, 194205);
BENCHMARK_CAPTURE(parseRecording, usno, "usno-2011-03-01.rtcm3", 1625, 194445);
BENCHMARK_CAPTURE(parseRecording, bndm, "bndm-2020-01-25.rtcm3", 2089, 526568);
BENCHMARK_CAPTURE(parseRecording, eph, "eph-2024-08-18.rtcm3", 2328, 76458);

BENCHMARK_MAIN();
