// Bytes through the RTCM 2 stream decoder, in chunks as a stream delivers
// them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/gpsTime.h"
#include "decoders/rtcm2/RTCM2Decoder.h"
#include "core/gpsephemeris.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  RTCM2Decoder dec("FUZZ");
  // A few ephemerides so that messages 20 and 21 reach the orbit code.
  for (int prn = 1; prn <= 32; prn += 5) {
    gpsephemeris r;
    r.prn = prn;
    r.IODE = prn;
    r.IODC = prn;
    r.gpsWeek = 2090;
    r.TOE = r.TOC = 302400;
    r.sqrtA = 5153.6;
    r.e = 0.01;
    r.i0 = 0.96;
    r.M0 = 0.3 * prn;
    dec.storeEphemeris(r);
  }
  std::vector<std::string> err;
  const char* bytes = reinterpret_cast<const char*>(data);
  std::size_t pos = 0;
  // The first byte picks the chunk size, so splits land everywhere.
  const std::size_t chunk = size > 0 ? 1 + data[0] % 64 : 1;
  while (pos < size) {
    const std::size_t n = size - pos < chunk ? size - pos : chunk;
    dec.decode(bytes + pos, static_cast<int>(n), err);
    dec.decodedObs.clear();
    dec.decodedTypes.clear();
    dec.antennaDescriptors.clear();
    dec.antennaPositions.clear();
    pos += n;
  }
  return 0;
}
