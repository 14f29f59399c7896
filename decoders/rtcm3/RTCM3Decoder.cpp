/*
 * Shares the bytes of one stream between two decoders and turns what the parser finds into
 * observations, antenna data and signals. While the mode is unknown or corrections, decode gives
 * each block to the correction decoder first, and then, unless that settles the matter, to the
 * parser. Both keep an unfinished frame between calls, so a block may end anywhere. Results are
 * handled one at a time: handleResult reads the parser's fields before the next rtcm3Parse call
 * can overwrite them, and takeEpoch copies a completed epoch into decodedObs.
 */
#include "decoders/rtcm3/RTCM3Decoder.h"

#include <QMetaMethod>
#include <algorithm>
#include <cmath>
#include <utility>

#include "core/gnssConstants.h"
#include "core/gpsTime.h"
#include "decoders/rtcm3/RTCM3coDecoder.h"

namespace {

void setSatellite(t_obsInternal& o, const zeqSatellite& satellite) {
  o.satSys = satellite.system;
  o.satNum = satellite.number;
}

}  // namespace

// The argument has been moved from by the time coDecoder and latency are built, so both read the
// member staID, which is declared ahead of them and therefore initialised first.
RTCM3Decoder::RTCM3Decoder(QString staIDArg, QString messTypesArg, int latencyInterval)
    : QObject(nullptr),
      staID(std::move(staIDArg)),
      messTypes(std::move(messTypesArg)),
      coDecoder(std::make_unique<RTCM3coDecoder>(staID)),
      latency(zeqLatencyStats::Corrections, staID.toLatin1(), latencyInterval) {
  // The records travel through queued connections.
  registerEphemerisMetaTypes();
  rtcm3ResetState(parser);
  int week = 0;
  double seconds = 0;
  currentGpsWeekAndSeconds(week, seconds);
  // With a week of 0 the parser passes over GPS observations; otherwise it puts their time of week
  // into the week nearest to this time.
  parser.gpsWeek = week;
  parser.gpsSeconds = static_cast<int>(seconds);
  connect(coDecoder.get(), &RTCM3coDecoder::newCorrLine, this, &RTCM3Decoder::newCorrLine,
          Qt::DirectConnection);
}

RTCM3Decoder::~RTCM3Decoder() = default;

int RTCM3Decoder::decode(const char* buffer, int bufLen, std::vector<std::string>& errmsg) {
  errmsg.clear();
  if (!buffer || bufLen < 0) bufLen = 0;
  bool decoded = false;

  // While the mode is unknown both decoders may see the same bytes; once observations have settled
  // it, the correction decoder is no longer fed.
  if (mode == modeUnknown || mode == modeCorrections) {
    std::vector<std::string> coErrors;
    if (coDecoder->decode(buffer, bufLen, coErrors) == 0) {
      decoded = true;
      countCorrectionEpochs();
      if (mode == modeUnknown) mode = modeCorrections;
    }
    // Epochs left here would be counted again on the next call.
    coDecoder->correctionEpochs.clear();
  }

  // A correction stream is parsed for its other messages only while its
  // message types are being logged.
  if (mode == modeCorrections && messTypes != staID && messTypes != QLatin1String("ALL")) {
    return decoded ? 0 : -1;
  }

  parseBytes(buffer, bufLen, decoded);

  // A stream that has brought only station messages so far stays undecided, since those leave
  // decoded false.
  if (mode == modeUnknown) {
    if (!decoded) return -1;
    mode = modeObservations;
  }
  return decoded ? 0 : -1;
}

void RTCM3Decoder::countCorrectionEpochs() {
  if (latency.interval() <= 0) return;
  for (const int epoch : coDecoder->correctionEpochs) {
    int week = 0;
    double seconds = 0;
    currentGpsWeekAndSeconds(week, seconds);
    const QByteArray report = latency.addEpoch(epoch, seconds);
    if (!report.isEmpty()) emit newMessage(report);
  }
}

void RTCM3Decoder::parseBytes(const char* buffer, int bufLen, bool& decoded) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(buffer);
  for (int i = 0; i < bufLen;) {
    i += rtcm3StoreBytes(parser, bytes + i, bufLen - i);
    if (!rtcm3ParseDue(parser)) continue;
    // One stored piece can complete several frames; each call discards the frame returned before
    // it and looks for the next.
    for (Rtcm3Result r = rtcm3Parse(parser); r.kind != Rtcm3Result::Nothing;
         r = rtcm3Parse(parser)) {
      handleResult(r, decoded);
    }
  }
}

void RTCM3Decoder::handleResult(const Rtcm3Result& r, bool& decoded) {
  // An epoch completion records the type of the message that completed it.
  decodedTypes.append(r.messageType);
  if (r.kind == Rtcm3Result::Dropped) return;  // nothing of it was stored
  if (r.completesEpoch()) {
    decoded = true;
    takeEpoch(r);
    return;
  }

  switch (r.messageType) {
    case 1007:
    case 1008:
    case 1033:
      antennaDescriptors.append(QString::fromLatin1(parser.antennaDescriptor));
      break;
    case 1005:
    case 1006: {
      t_antennaPosition pos;
      pos.xx = parser.antennaX * kDF025AntennaCoordinate;
      pos.yy = parser.antennaY * kDF025AntennaCoordinate;
      pos.zz = parser.antennaZ * kDF025AntennaCoordinate;
      pos.refPoint = 0;
      // The parser keeps the height of an earlier 1006 when a 1005 arrives, so the height is taken
      // only from a 1006.
      if (r.messageType == 1006) {
        pos.height = parser.antennaHeight * kDF028AntennaHeight;
        pos.hasHeight = true;
      }
      pos.sourceMessage = r.messageType;
      antennaPositions.append(pos);
      break;
    }
    case 1019:
      decoded = true;
      emit newGPSEph(parser.ephemerisGPS);
      break;
    case 1020:
      decoded = true;
      emit newGlonassEph(parser.ephemerisGLONASS);
      break;
    // Observation messages that leave their epoch open end here and do not count as decoded.
    default:
      break;
  }
}

void RTCM3Decoder::takeEpoch(const Rtcm3Result& r) {
  if (parser.obsTypesReady == 0) {
    setupObsTypes(parser);
    parser.obsTypesReady = 1;
  }
  if (r.kind == Rtcm3Result::EpochModulo) {
    emit newMessage(staID.toLatin1() + ": No valid RINEX! All values are modulo 299792.458!");
  }

  // The parser alternates between two records, so this one holds its values only until a later
  // epoch completes.
  const Rtcm3EpochData& epoch = parser.completedEpoch();
  const int satCount = std::clamp(epoch.satCount, 0, static_cast<int>(RTCM3_MAXSATS));
  const int typeCount = std::clamp(parser.obsTypeCount, 0, static_cast<int>(RTCM3_OBSTYPES));
  // Room for the whole epoch at once, growing as the list itself would.
  const std::size_t needed = decodedObs.size() + std::size_t(satCount);
  // With 100 entries, a capacity of 100 and 10 satellites, 110 are needed but 200 reserved, which
  // spares the following epochs a reallocation each.
  if (decodedObs.capacity() < needed) decodedObs.reserve(std::max(needed, 2 * decodedObs.capacity()));
  for (int j = 0; j < satCount; ++j) {
    t_obsInternal& o = decodedObs.emplace_back().obsData;
    setSatellite(o, epoch.satellites[j]);
    o.GPSWeek = epoch.week;
    o.GPSWeeks = epoch.epochTimeMs / 1000.0;

    const int flags = epoch.valueFlags[j];
    const double* values = epoch.values[j];
    // setupObsTypes marks a missing alternative with flag 0 and slot 0; testing the flag first
    // keeps slot 0 from passing for its value.
    auto usable = [&](int slot, int flag) {
      return flag != 0 && (flags & flag) != 0 && slot >= 0 && slot < RTCM3_MAXSLOTS &&
             std::isfinite(values[slot]);
    };
    // The first choice wins when both are present: L1C hides L1P, and L1P serves when it came
    // alone. Code types have no alternative, so C1 and P1 each reach their own field.
    for (int i = 0; i < typeCount; ++i) {
      int flag = 0;
      double value = 0;
      if (usable(parser.obsTypeSlot[i], parser.obsTypeFlag[i])) {
        flag = parser.obsTypeFlag[i];
        value = values[parser.obsTypeSlot[i]];
      } else if (usable(parser.obsTypeAltSlot[i], parser.obsTypeAltFlag[i])) {
        flag = parser.obsTypeAltFlag[i];
        value = values[parser.obsTypeAltSlot[i]];
      }
      // Lock times as they came with this epoch: the parser's own tables may
      // already hold those of the message that closed it.
      switch (flag) {
        case 1 << RTCM3_C1: o.C1 = value; break;
        case 1 << RTCM3_C2: o.C2 = value; break;
        case 1 << RTCM3_P1: o.P1 = value; break;
        case 1 << RTCM3_P2: o.P2 = value; break;
        case 1 << RTCM3_L1C:
        case 1 << RTCM3_L1P:
          o.L1 = value;
          o.SNR1 = epoch.snrL1[j];
          o.lock_timei_L1 = epoch.lockTimeL1[j];
          break;
        case 1 << RTCM3_L2C:
        case 1 << RTCM3_L2P:
          o.L2 = value;
          o.SNR2 = epoch.snrL2[j];
          o.lock_timei_L2 = epoch.lockTimeL2[j];
          break;
        case 1 << RTCM3_S1C:
        case 1 << RTCM3_S1P: o.S1 = value; break;
        case 1 << RTCM3_S2C:
        case 1 << RTCM3_S2P: o.S2 = value; break;
        default: break;  // Doppler has no field; nothing chosen
      }
    }
  }
}
