// Offline conversion of a long RTCM 3 stream into RINEX 3.00 by the whole
// program, next to RTKLIB's convbin on the same file in the same run.
//
// The stream is a real recording's epochs, decoded by the program's own
// parser and encoded again with advancing epoch times (1004 and 1012, the
// station's 1006 and 1008 every ten epochs) until it holds several MB.
// ZEQ_BENCH_OFFLINE_MB overrides its size (8; a fraction such as 5.8 too),
// ZEQ_BENCH_ROUNDS the number of alternating runs of each program (the median
// counts, the fastest is shown beside it); ZEQ_BENCH_KEEP_INPUT names a file
// that receives a copy of the stream. Resident memory is each program's own
// peak.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>
#include <vector>

#include "ChildProcess.h"
#include "core/gnssConstants.h"
#include "core/gpsTime.h"
#include "decoders/rtcm3/Rtcm3ParserState.h"
#include "support/Rtcm3TestEncoder.h"

namespace {

// Looked up below ZEQ_DATA_DIR/rtcm3. The week, seconds, date and time next to it belong to this
// recording and have to change together with it.
const char* const kRecording = "gras-2011-03-01.rtcm3";
// A little before the recording (GPS), for both programs.
const int kWeek = 1625;
// 194205 s is two whole days (172800 s) plus 21405 s, which is 05:56:45 on the Tuesday of that
// week, 45 s after kTime.
const int kSecondsOfWeek = 194205;
// Also decides the leap seconds in buildLongStream(), and goes to convbin with slashes instead of
// dashes.
const char* const kDate = "2011-03-01";
const char* const kTime = "05:56:00";

// The station as last described in the recording, in metres. height stays -1 after a 1005, which
// carries no antenna height.
struct Station {
  bool hasPosition = false;
  double x = 0, y = 0, z = 0, height = -1;
  QByteArray antenna;
};

// bytes stays empty when the recording can't be opened or gives fewer than two epochs; offline()
// takes that as its sign to skip.
struct LongStream {
  QByteArray bytes;
  int epochs = 0;
  int recordedEpochs = 0;
};

// The slot number is both the bit in valueFlags and the index into values, so a value counts only
// when its bit is set.
bool has(int flags, int slot) { return (flags >> slot) & 1; }

// One decoded epoch as 1004 (synchronous when GLONASS follows) and 1012.
QByteArray encodeEpoch(const Rtcm3EpochData& e, qint64 gpsMsOfWeek, int leapSeconds) {
  std::vector<Rtcm3TestEncoder::Satellite> gps, glo;
  for (int i = 0; i < e.satCount; ++i) {
    const zeqSatellite& satellite = e.satellites[i];
    if (satellite.system == 'S') continue;  // SBAS: not in these messages
    const bool glonass = satellite.system == 'R';
    const int f = e.valueFlags[i];
    const double* v = e.values[i];
    // P1 is used only where C1 is missing. A satellite with neither is dropped, because the other
    // fields are built from code1.
    const bool p1 = !has(f, RTCM3_C1) && has(f, RTCM3_P1);
    if (!has(f, RTCM3_C1) && !p1) continue;
    const double code1 = p1 ? v[RTCM3_P1] : v[RTCM3_C1];
    // The phase follows the chosen code: L1P goes with P1, L1C with C1.
    const bool l1Valid = has(f, p1 ? RTCM3_L1P : RTCM3_L1C);
    const double l1 = l1Valid ? v[p1 ? RTCM3_L1P : RTCM3_L1C] : 0;
    const bool p2 = has(f, RTCM3_P2);
    const bool code2Valid = p2 || has(f, RTCM3_C2);
    // With neither code flagged this reads an unset slot. That does no harm: code1 is passed on in
    // its place and the difference is marked invalid afterwards.
    const double code2 = p2 ? v[RTCM3_P2] : v[RTCM3_C2];
    const bool l2p = has(f, RTCM3_L2P);
    const bool l2Valid = l2p || has(f, RTCM3_L2C);
    const double l2 = l2p ? v[RTCM3_L2P] : v[RTCM3_L2C];
    const int s1Slot = p1 ? RTCM3_S1P : RTCM3_S1C;
    const int s2Slot = p2 ? RTCM3_S2P : RTCM3_S2C;

    // The GLONASS channel is not kept in the epoch record; the ratio of
    // range to phase in cycles gives the wavelength and so the channel.
    int k = 0;
    double wl1 = kGpsL1Wavelength;
    double wl2 = kGpsL2Wavelength;
    if (glonass) {
      if (l1Valid && l1 != 0) {
        // code1 / l1 is metres per cycle, so the speed of light over it is the carrier frequency.
        // With GLONASS's 1602 MHz base and 0.5625 MHz step, 1602.5625 MHz gives k = 1. Rounding
        // hides the disagreement of range and phase: half a step is about 1.8e-4 of the carrier,
        // or some 3.5 km in a range of 20000 km.
        k = int(std::lround((kSpeedOfLight / (code1 / l1) - kGlonassL1Base) / kGlonassL1Step));
        // GLONASS channels run from -7 to 6; the clamp keeps k + 7 within 0 to 13 for the message
        // field.
        k = std::max(-7, std::min(6, k));
      }
      wl1 = glonassL1Wavelength(k);
      wl2 = glonassL2Wavelength(k);
    }
    Rtcm3TestEncoder::Satellite s = Rtcm3TestEncoder::satelliteFromMeasurements(
        satellite.number, code1, l1, wl1, code2Valid ? code2 : code1, l2, wl2,
        has(f, s1Slot) ? v[s1Slot] : 0, has(f, s2Slot) ? v[s2Slot] : 0, glonass);
    s.l1Code = p1 ? 1 : 0;
    s.l2Code = p2 || l2p ? 1 : 0;
    // These markers must come after satelliteFromMeasurements(), which was given placeholders (0
    // or code1) for missing values; without them the placeholders would be sent as measurements.
    if (!l1Valid) s.l1Phase = Rtcm3TestEncoder::invalidPhase;
    if (!code2Valid) s.l2Difference = Rtcm3TestEncoder::invalidL2Difference;
    if (!l2Valid) s.l2Phase = Rtcm3TestEncoder::invalidPhase;
    s.l1Lock = e.lockTimeL1[i];
    s.l2Lock = e.lockTimeL2[i];
    if (glonass) {
      s.channel = k + 7;
      glo.push_back(s);
    } else {
      gps.push_back(s);
    }
  }
  QByteArray bytes;
  if (!gps.empty()) {
    bytes += Rtcm3TestEncoder::gpsObservations(1004, std::uint32_t(gpsMsOfWeek), !glo.empty(), gps);
  }
  if (!glo.empty()) {
    const qint64 day = 86400000;
    // GLONASS counts milliseconds of the Moscow day, UTC plus three hours (10800000 ms). GPS
    // 194205000 ms is 21405000 ms into its day; less 15 leap seconds and plus three hours that is
    // 32190000 ms, 08:56:30. The modulo wraps times after 21:00 UTC into the next Moscow day.
    const qint64 glonassMs = ((gpsMsOfWeek % day - leapSeconds * 1000LL + 10800000) % day + day) % day;
    bytes += Rtcm3TestEncoder::glonassObservations(1012, std::uint32_t(glonassMs), false, glo);
  }
  return bytes;
}

// Decodes the whole recording first, then appends its epochs round after round with later times.
// The size is checked only between rounds, so the result may exceed targetBytes by almost a full
// round.
LongStream buildLongStream(const QString& recording, qint64 targetBytes) {
  LongStream out;
  QFile in(recording);
  if (!in.open(QIODevice::ReadOnly)) return out;
  const QByteArray raw = in.readAll();

  auto state = std::make_unique<Rtcm3ParserState>();
  rtcm3ResetState(*state);
  // The observation messages carry no week number, so the parser needs an approximate time before
  // the first byte.
  state->gpsWeek = kWeek;
  state->gpsSeconds = kSecondsOfWeek;
  std::vector<Rtcm3EpochData> epochs;
  Station station;
  for (char c : raw) {
    if (!rtcm3StoreByte(*state, static_cast<unsigned char>(c))) continue;
    // One stored byte can yield several results, so the parser is drained until it reports Nothing
    // before the next byte goes in.
    for (Rtcm3Result res = rtcm3Parse(*state); res.kind != Rtcm3Result::Nothing;
         res = rtcm3Parse(*state)) {
      const int r = res.kind == Rtcm3Result::Message ? res.messageType : 0;
      if (res.completesEpoch()) {
        epochs.push_back(state->completedEpoch());
      } else if (r == 1005 || r == 1006) {
        station.hasPosition = true;
        // The parser holds coordinates in units of 0.1 mm; 1e-4 turns them into metres.
        station.x = state->antennaX * 1e-4;
        station.y = state->antennaY * 1e-4;
        station.z = state->antennaZ * 1e-4;
        station.height = r == 1006 ? state->antennaHeight * 1e-4 : -1;
      } else if (r == 1007 || r == 1008 || r == 1033) {
        station.antenna = QByteArray(state->antennaDescriptor);
      }
    }
  }
  out.recordedEpochs = int(epochs.size());
  if (epochs.size() < 2) return out;

  const QDate date = QDate::fromString(QLatin1String(kDate), Qt::ISODate);
  const int leap = gpsUtcLeapSeconds(date.year(), date.month(), date.day());
  const qint64 first = std::llround(epochs.front().epochTimeMs);
  // The extra 1000 ms puts the first epoch of a round one second after the last of the round
  // before. With 60 epochs a second apart, the ends differ by 59000 ms and the span is 60000 ms.
  const qint64 span = std::llround(epochs.back().epochTimeMs) - first + 1000;
  for (int round = 0; out.bytes.size() < targetBytes; ++round) {
    for (const Rtcm3EpochData& e : epochs) {
      const qint64 ms = std::llround(e.epochTimeMs) + round * span;
      // 604800000 ms is seven days. Message times count from the start of the week, so the stream
      // ends here, even short of targetBytes, rather than jump back to zero.
      if (ms >= 604800000LL) return out;  // stays within the week
      // Counted over the whole stream, not per round, so the station messages come before epochs
      // 0, 10, 20 and so on, the first one included.
      if (out.epochs % 10 == 0) {
        if (station.hasPosition) {
          out.bytes += Rtcm3TestEncoder::referencePoint(station.x, station.y, station.z,
                                                        station.height);
        }
        if (!station.antenna.isEmpty()) {
          out.bytes += Rtcm3TestEncoder::antennaDescriptor(1008, station.antenna, "0");
        }
      }
      out.bytes += encodeEpoch(e, ms, leap);
      ++out.epochs;
    }
  }
  return out;
}

// Observation epochs of every RINEX 3 observation file in dir: the record
// lines ("> " and a year), not event records such as the file's closing
// comment, whose date is blank.
int rinexEpochs(const QString& dir) {
  int count = 0;
  // Looks at files directly in dir, not in subdirectories; one that can't be opened adds nothing
  // to the count.
  for (const QFileInfo& info : QDir(dir).entryInfoList(QDir::Files)) {
    QFile f(info.filePath());
    if (!f.open(QIODevice::ReadOnly)) continue;
    while (!f.atEnd()) {
      const QByteArray line = f.readLine();
      if (line.startsWith("> ") && line.size() > 2 && std::isdigit(static_cast<unsigned char>(line[2]))) {
        ++count;
      }
    }
  }
  return count;
}

// Results of one program over its rounds. The times are collected, rssKiB is the largest peak, and
// exitCode and epochs come from the latest run that ended. An exitCode of -1 means that none did.
struct Run {
  std::vector<double> walls;
  std::vector<double> cpus;
  long rssKiB = 0;
  int exitCode = -1;
  int epochs = 0;

  // Takes a copy because it sorts. Five values give the third, four the mean of the second and
  // third, none gives 0.
  static double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  }
  double wall() const { return median(walls); }
  double cpu() const { return median(cpus); }
  double fastest() const { return walls.empty() ? 0 : *std::min_element(walls.begin(), walls.end()); }
};

// Empties outDir first, so that the epochs counted are this run's own. If the program can't start
// or takes longer than 600 s, run is left as it was.
void runOnce(const std::string& program, const std::vector<std::string>& args,
             const QString& home, const QString& outDir, Run& run) {
  QDir(outDir).removeRecursively();
  QDir().mkpath(outDir);
  bench::ChildProcess p;
  if (!p.start(program, args, home.toStdString(), (home + "/out.txt").toStdString())) return;
  if (!p.waitForEnd(600)) {
    p.stop(SIGKILL, 5);
    return;
  }
  run.walls.push_back(p.wallSeconds());
  run.cpus.push_back(p.cpuSeconds());
  run.rssKiB = std::max(run.rssKiB, p.maxRssKiB());
  run.exitCode = p.exitCode();
  run.epochs = rinexEpochs(outDir);
}

void offline(benchmark::State& state) {
  // Megabytes, a fraction too (5.8).
  bool sizeGiven = false;
  const double megabytes = qEnvironmentVariable("ZEQ_BENCH_OFFLINE_MB").toDouble(&sizeGiven);
  // A megabyte is 10^6 bytes here, so 5.8 gives 5800000. An unset, unreadable, zero or negative
  // size falls back to 8.
  const qint64 targetBytes = qint64((sizeGiven && megabytes > 0 ? megabytes : 8) * 1000 * 1000);
  // Unset means five rounds; a value that is set but not a number reads as 0 and is raised to one.
  const int rounds =
      qEnvironmentVariableIsSet("ZEQ_BENCH_ROUNDS") ? std::max(1, qEnvironmentVariableIntValue("ZEQ_BENCH_ROUNDS")) : 5;
  const LongStream stream =
      buildLongStream(QStringLiteral(ZEQ_DATA_DIR "/rtcm3/") + kRecording, targetBytes);
  if (stream.bytes.isEmpty()) {
    state.SkipWithError("recording missing or without epochs");
    return;
  }
  const QString keep = qEnvironmentVariable("ZEQ_BENCH_KEEP_INPUT");
  if (!keep.isEmpty()) {
    QFile copy(keep);
    if (copy.open(QIODevice::WriteOnly | QIODevice::Truncate)) copy.write(stream.bytes);
  }
  const QString convbin = QStringLiteral("/usr/bin/convbin");
  const bool haveConvbin = QFileInfo(convbin).isExecutable();

  for (auto _ : state) {
    // Serves as HOME for both programs and holds input, settings and output; it is removed with
    // its contents when the iteration ends.
    QTemporaryDir home;
    // Four characters of the file name make the station identifier.
    const QString input = home.filePath("GRAS-long.rtcm3");
    QFile file(input);
    if (!file.open(QIODevice::WriteOnly) || file.write(stream.bytes) != stream.bytes.size()) {
      state.SkipWithError("cannot write the input");
      return;
    }
    // Closing flushes what QFile still buffers, so the child processes find the whole stream on
    // disk.
    file.close();
    const QString zeqDir = home.filePath("zeq-rinex");
    const QString convbinDir = home.filePath("convbin-rinex");
    {
      // The block matters: the destructor of QSettings writes the file, which has to exist before
      // the program starts. ChildProcess::start() drops XDG_CONFIG_HOME and sets HOME, so the
      // program's settings are looked up below this directory.
      QSettings s(home.filePath(".config/OKV/OKV_NTRIP_Client.conf"), QSettings::IniFormat);
      s.setValue("rnxPath", zeqDir);
      s.setValue("rnxV3", 2);
      s.setValue("rnxIntr", "1 day");  // one file, as convbin writes
      s.setValue("rnxSkel", "SKL");
      s.setValue("logFile", home.filePath("zeq.log"));
    }
    const std::vector<std::string> zeqArgs{"--file", input.toStdString(), "--format", "RTCM_3",
                                           "--date", kDate, "--time", kTime};
    QString convbinDate = QString::fromLatin1(kDate);
    convbinDate.replace(QLatin1Char('-'), QLatin1Char('/'));
    const std::vector<std::string> convbinArgs{
        "-r", "rtcm3", "-v", "3.00", "-tr", convbinDate.toStdString(), kTime, "-d",
        convbinDir.toStdString(), "-o", (convbinDir + "/GRAS.obs").toStdString(),
        input.toStdString()};

    Run zeq, peer;
    // Taking turns spreads a change in the machine's load over both programs instead of letting it
    // fall on one.
    for (int i = 0; i < rounds; ++i) {
      runOnce(bench::zeqProgram(ZEQ_BINARY), zeqArgs, home.path(), zeqDir, zeq);
      if (haveConvbin) runOnce(convbin.toStdString(), convbinArgs, home.path(), convbinDir, peer);
    }
    // Zero epochs counts as failure even with exit code 0, so a run that wrote nothing is not
    // reported as a fast one.
    if (zeq.exitCode != 0 || zeq.epochs == 0 || zeq.walls.empty()) {
      state.SkipWithError(("zeq offline run failed: exit " + std::to_string(zeq.exitCode) + ", " +
                           std::to_string(zeq.epochs) + " epochs written")
                              .c_str());
      return;
    }
    // With UseManualTime this is the time reported: the median of one run, not the whole loop with
    // its preparation and convbin's share.
    state.SetIterationTime(zeq.wall());
    state.counters["input_MB"] = stream.bytes.size() / 1e6;
    state.counters["epochs_in"] = stream.epochs;
    state.counters["rounds"] = rounds;
    state.counters["zeq_s"] = zeq.wall();
    state.counters["zeq_fastest_s"] = zeq.fastest();
    state.counters["zeq_cpu_s"] = zeq.cpu();
    state.counters["zeq_rss_MiB"] = zeq.rssKiB / 1024.0;
    state.counters["zeq_epochs"] = zeq.epochs;
    state.counters["zeq_MB_per_s"] = stream.bytes.size() / 1e6 / zeq.wall();
    if (haveConvbin && peer.exitCode >= 0 && !peer.walls.empty()) {
      state.counters["convbin_s"] = peer.wall();
      state.counters["convbin_fastest_s"] = peer.fastest();
      state.counters["convbin_cpu_s"] = peer.cpu();
      state.counters["convbin_epochs"] = peer.epochs;
      state.counters["convbin_rss_MiB"] = peer.rssKiB / 1024.0;
      // A ratio of times, so below 1 means faster than convbin: 2 s against 3 s gives 0.67 here
      // and 1.5 for the throughput.
      state.counters["zeq_over_convbin"] = zeq.wall() / peer.wall();
      // Throughput relative to convbin's (medians): above 1 is faster.
      state.counters["throughput_x_convbin"] = peer.wall() / zeq.wall();
    } else {
      state.SetLabel("convbin not installed (apt-get install rtklib)");
    }
  }
}

}  // namespace

// One iteration is enough, since the function repeats the runs itself and takes the median.
BENCHMARK(offline)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Initialize() removes the benchmark library's own options from argv; whatever is left over is
// reported and ends the program with 1.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
