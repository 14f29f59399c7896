// Feeds arbitrary bytes to the correction codec and the correction stream
// decoder. Frame CRCs are also repaired in a second copy so that the message
// bodies are reached, not only the frame check.
#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/rtcm3FuzzFrames.h"
#include "core/gpsTime.h"
#include "decoders/rtcm3/RTCM3coDecoder.h"
#include "decoders/rtcm3/clockOrbit.h"

namespace {

void runDecoder(const unsigned char* data, std::size_t size) {
  RTCM3coDecoder decoder(QStringLiteral("FUZZ"));
  std::vector<std::string> errors;
  // Uneven chunks so that frames are split across calls.
  std::size_t pos = 0;
  std::size_t chunk = 1;
  while (pos < size) {
    const std::size_t n = std::min(chunk, size - pos);
    decoder.decode(reinterpret_cast<const char*>(data + pos), static_cast<int>(n), errors);
    pos += n;
    chunk = chunk * 3 % 97 + 1;
  }
}

void runCodec(const unsigned char* data, std::size_t size) {
  if (size == 0) return;
  // Records kept across messages, as a caller collecting an epoch would.
  const auto clockOrbitStore = std::make_unique<ClockOrbitRecord>();
  const auto biasStore = std::make_unique<BiasRecord>();
  ClockOrbitRecord* clockOrbit = clockOrbitStore.get();
  BiasRecord* bias = biasStore.get();
  std::memset(clockOrbit, 0, sizeof(ClockOrbitRecord));
  std::memset(bias, 0, sizeof(BiasRecord));
  // An exact-size copy lets the address checker see any read behind it.
  const std::unique_ptr<char[]> exactStore(new char[size]);
  char* exact = exactStore.get();
  std::memcpy(exact, data, size);
  for (std::size_t pos = 0; pos < size; ++pos) {
    // Other first bytes are refused at once; the stream decoder tries them.
    if (static_cast<unsigned char>(exact[pos]) != 0xD3 && pos + 7 < size) continue;
    int used = 0;
    const int r = decodeClockOrbitBias(clockOrbit, bias, exact + pos, size - pos, &used);
    if ((r == 0 || r == 1) && (used < 6 || static_cast<std::size_t>(used) > size - pos)) __builtin_trap();
    if (clockOrbit->gpsEpochTimeCount > kClockOrbitMaxEpochTimes ||
        clockOrbit->numberOfGlonassSat > kClockOrbitGlonassSats ||
        bias->numberOfGlonassSat > kClockOrbitGlonassSats)
      __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static QTemporaryDir settingsDir;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
  QCoreApplication::setOrganizationName(QStringLiteral("zeqfuzz"));
  QCoreApplication::setApplicationName(QStringLiteral("fuzz_clockorbit"));
  setOfflineClock(QDateTime(QDate(2009, 1, 23), QTime(10, 0), Qt::UTC));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Long inputs add little beyond their first frames and slow every run.
  size = std::min<std::size_t>(size, 8192);
  runDecoder(data, size);
  std::vector<unsigned char> repaired(data, data + size);
  repairRtcm3Crcs(repaired, 0, Rtcm3Framer::Reserved::MustBeZero);
  runDecoder(repaired.data(), repaired.size());
  runCodec(repaired.data(), repaired.size());
  repairRtcm3Crcs(repaired, 1, Rtcm3Framer::Reserved::MustBeZero);
  runDecoder(repaired.data(), repaired.size());
  runCodec(repaired.data(), repaired.size());
  return 0;
}
