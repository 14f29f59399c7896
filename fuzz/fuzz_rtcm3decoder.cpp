// Arbitrary bytes through the RTCM 3 stream decoder in uneven chunks, as a
// stream thread feeds it. There is no application object, so ephemeris
// records have no receiver and must be deleted by the decoder. Frame CRCs are
// also repaired in a second copy so that the message bodies are reached.
#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/rtcm3FuzzFrames.h"
#include "core/gpsTime.h"
#include "decoders/rtcm3/RTCM3Decoder.h"

namespace {

void runDecoder(const unsigned char* data, std::size_t size) {
  RTCM3Decoder decoder(QStringLiteral("FUZZ"));
  std::vector<std::string> errors;
  std::size_t pos = 0;
  std::size_t chunk = size > 0 ? data[0] % 13 + 1 : 1;
  while (pos < size) {
    const std::size_t n = std::min(chunk, size - pos);
    // An exact-size copy lets the address checker see any read behind it.
    const std::vector<char> piece(data + pos, data + pos + n);
    decoder.decode(piece.data(), static_cast<int>(n), errors);
    pos += n;
    chunk = chunk * 5 % 131 + 1;
    // The stream thread takes the lists after each call.
    decoder.decodedObs.clear();
    decoder.decodedTypes.clear();
    decoder.antennaDescriptors.clear();
    decoder.antennaPositions.clear();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static QTemporaryDir settingsDir;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
  QCoreApplication::setOrganizationName(QStringLiteral("zeqfuzz"));
  QCoreApplication::setApplicationName(QStringLiteral("fuzz_rtcm3decoder"));
  // Types scanned and latency reported, so that every branch is reachable.
  QSettings settings;
  settings.setValue(QStringLiteral("messTypes"), QStringLiteral("ALL"));
  settings.setValue(QStringLiteral("perfIntr"), QStringLiteral("1 min"));
  settings.sync();
  setOfflineClock(QDateTime(QDate(2011, 3, 1), QTime(6, 0), Qt::UTC));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Long inputs add little beyond their first frames and slow every run.
  size = std::min<std::size_t>(size, 8192);
  runDecoder(data, size);
  std::vector<unsigned char> repaired(data, data + size);
  repairRtcm3Crcs(repaired, 0, Rtcm3Framer::Reserved::Any);
  runDecoder(repaired.data(), repaired.size());
  repairRtcm3Crcs(repaired, 2, Rtcm3Framer::Reserved::Any);
  runDecoder(repaired.data(), repaired.size());
  return 0;
}
