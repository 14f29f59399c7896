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

#include "core/gpsTime.h"
#include "decoders/common/crc24q.h"
#include "decoders/rtcm3/RTCM3Decoder.h"

namespace {

// With retype set, every second frame becomes one of 4050 to 4057, so that
// correction and observation frames meet in one stream.
void repairCrcs(std::vector<unsigned char>& bytes, bool retype) {
  std::size_t pos = 0;
  int frames = 0;
  while (pos + 6 <= bytes.size()) {
    const std::size_t length = (static_cast<std::size_t>(bytes[pos + 1] & 0x03) << 8) | bytes[pos + 2];
    if (bytes[pos] != 0xD3 || pos + length + 6 > bytes.size()) {
      ++pos;
      continue;
    }
    if (retype && length >= 2 && frames++ % 2 == 1) {
      const unsigned type = 4050 + ((bytes[pos + 3] ^ bytes[pos + 4]) & 7);
      bytes[pos + 3] = static_cast<unsigned char>(type >> 4);
      bytes[pos + 4] = static_cast<unsigned char>(((type & 0x0F) << 4) | (bytes[pos + 4] & 0x0F));
    }
    const unsigned int crc = crc24q(&bytes[pos], length + 3);
    bytes[pos + length + 3] = static_cast<unsigned char>(crc >> 16);
    bytes[pos + length + 4] = static_cast<unsigned char>(crc >> 8);
    bytes[pos + length + 5] = static_cast<unsigned char>(crc);
    pos += length + 6;
  }
}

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
    for (const p_obs& o : decoder.decodedObs) {
      if (!o || o->ownershipState != 0) __builtin_trap();
      delete o.data();
    }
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
  repairCrcs(repaired, false);
  runDecoder(repaired.data(), repaired.size());
  repairCrcs(repaired, true);
  runDecoder(repaired.data(), repaired.size());
  return 0;
}
