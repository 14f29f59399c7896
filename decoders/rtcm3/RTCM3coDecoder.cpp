/*
 * Collects the bytes of a stream, finds the correction messages in them and emits one text line
 * per GPS or GLONASS satellite. decode walks through byteBuffer, gathers GPS epoch times in
 * correctionEpochs for its caller to read and clear, and runs writeLines after each decoded
 * message. writeLines dates the message through placeEpoch, with a reference from epochReference,
 * and the lines go out before decode returns.
 */
#include "decoders/rtcm3/RTCM3coDecoder.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "core/cFormat.h"
#include "core/gnssConstants.h"
#include "core/gpsTime.h"

namespace {
// Results after which the codec may have stored into the records.
bool mayHaveStored(int result) {
  // After the results listed here the records are still empty, so decode need not clear them again
  // for each byte it skips.
  return result != coNoFrame && result != coCrcMismatch && result != coOtherType &&
         result != coNeedHeader && result != coNeedFrame && result != coTooShort;
}
}  // namespace

RTCM3coDecoder::RTCM3coDecoder(QString staIDArg) : staID(std::move(staIDArg)) {
  std::memset(&clockOrbit, 0, sizeof(clockOrbit));
  std::memset(&bias, 0, sizeof(bias));
}

RTCM3coDecoder::~RTCM3coDecoder() = default;

int RTCM3coDecoder::decode(const char* buffer, int bufLen, std::vector<std::string>& errmsg) {
  errmsg.clear();
  if (buffer && bufLen > 0) byteBuffer.append(buffer, bufLen);

  int result = -1;
  int pos = 0;
  bool dirty = true;
  for (;;) {
    // Both records start empty for every message: a bias message is checked
    // against nothing earlier, and orbit and clock messages of one epoch give
    // separate sets of lines.
    if (dirty) {
      std::memset(&clockOrbit, 0, sizeof(clockOrbit));
      std::memset(&bias, 0, sizeof(bias));
    }
    int used = 0;
    const int r = decodeClockOrbitBias(&clockOrbit, &bias, byteBuffer.constData() + pos,
                                       static_cast<std::size_t>(byteBuffer.size() - pos), &used);
    dirty = mayHaveStored(r);
    // The incomplete frame stays in byteBuffer and is tried again with the next block.
    if (r == coNeedHeader || r == coNeedFrame) break;
    // Only one byte is skipped, because a false frame start may cover a real one; this also keeps
    // the loop moving when used is 0.
    if ((r != coLastMessage && r != coMoreMessages) || used <= 0) {
      ++pos;
      continue;
    }
    for (int i = 0; i < clockOrbit.gpsEpochTimeCount && i < kClockOrbitMaxEpochTimes; ++i)
      correctionEpochs.append(clockOrbit.gpsEpochTimes[i]);
    writeLines();
    pos += used;
    result = 0;
  }
  byteBuffer.remove(0, pos);
  return result;
}

// Tries the reference's own period and both neighbours. With reference week 2300, second 100, a
// GPS epoch time of 604790 lies 604690 s ahead in that week but 110 s back in the one before, so
// the result is week 2299, second 604790.
void RTCM3coDecoder::placeEpoch(bool glonass, int epochTime, int refWeek, double refSeconds,
                                int& week, double& seconds) {
  const double reference = refWeek * kSecondsPerWeek + refSeconds;
  const double period = double(glonass ? kSecondsPerDay : kSecondsPerWeek);
  const double base = std::floor(reference / period);
  double best = base * period + epochTime;
  for (int k = -1; k <= 1; k += 2) {
    const double candidate = (base + k) * period + epochTime;
    if (std::fabs(candidate - reference) < std::fabs(best - reference)) best = candidate;
  }
  week = static_cast<int>(std::floor(best / kSecondsPerWeek));
  seconds = best - week * kSecondsPerWeek;
}

QString RTCM3coDecoder::correctionLine(char system, int week, double seconds,
                                       const ClockOrbitSat& sat) {
  const char* format = system == 'R' ? "%d %.1f R%2.2d   %3d   %8.3f   %8.3f %8.3f %8.3f"
                                     : "%d %.1f G%2.2d   %3d   %8.3f   %8.3f %8.3f %8.3f";
  return QString::fromLatin1(cFormat(format, week, seconds, sat.id, sat.iod, sat.clock[0],
                                     sat.orbit[0], sat.orbit[1], sat.orbit[2]));
}

void RTCM3coDecoder::writeLines() {
  // GPS time dates the record when it holds GPS satellites; the GLONASS second of day is used only
  // without them.
  const bool gps = clockOrbit.numberOfGpsSat > 0;
  if (!gps && clockOrbit.numberOfGlonassSat <= 0) return;

  // Offline the clock stands still while a recording may span days: the
  // reference follows the epochs placed.
  int clockWeek;
  double clockSeconds;
  currentGpsWeekAndSeconds(clockWeek, clockSeconds);
  int refWeek;
  double refSeconds;
  epochReference.reference(clockWeek, clockSeconds, refWeek, refSeconds);

  int week;
  double seconds;
  placeEpoch(!gps, gps ? clockOrbit.gpsEpochTime : clockOrbit.glonassEpochTime, refWeek,
             refSeconds, week, seconds);
  // This comes after the placing, so that the epoch just placed can guide the next one, not
  // itself.
  epochReference.epochPlaced(week, seconds, clockWeek, clockSeconds);

  // Whole seconds counted from GPS week 0: week 2300, second 345600 gives 1391385600.
  const long coTime = static_cast<long>(week) * kSecondsPerWeek + static_cast<long>(std::floor(seconds + 0.5));
  for (int i = 0; i < clockOrbit.numberOfGpsSat && i < kClockOrbitGpsSats; ++i)
    writeCorrectionLine(correctionLine('G', week, seconds, clockOrbit.sat[i]), coTime);
  // GLONASS satellites share the sat array with GPS but start at their own offset.
  for (int i = 0; i < clockOrbit.numberOfGlonassSat && i < kClockOrbitGlonassSats; ++i)
    writeCorrectionLine(
        correctionLine('R', week, seconds, clockOrbit.sat[kClockOrbitGlonassOffset + i]), coTime);
}

void RTCM3coDecoder::writeCorrectionLine(const QString& line, long coTime) {
  emit newCorrLine(line, staID, coTime);
}
