#include "decoders/rtcm3/RTCM3Decoder.h"

#include <QMetaMethod>
#include <algorithm>
#include <cmath>
#include <utility>

#include "core/gpsTime.h"
#include "decoders/rtcm3/RTCM3coDecoder.h"

namespace {

bool isObservationMessage(int type) {
  return (type >= 1001 && type <= 1004) || (type >= 1009 && type <= 1012);
}

// Satellite numbers of the epoch record: GPS as sent, GLONASS slot + 37,
// SBAS PRN + 100 (the 6-bit ID + 80). GPS IDs 33 to 37 stay GPS: taken as
// GLONASS they would reach the files as slots -4 to 0.
void setSatellite(t_obsInternal& o, int number) {
  if (number <= 37) {
    o.satSys = 'G';
    o.satNum = number;
  } else if (number > 61) {
    o.satSys = 'S';
    o.satNum = number - 100;
  } else {
    o.satSys = 'R';
    o.satNum = number - 37;
  }
}

}  // namespace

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

  if (mode == modeUnknown || mode == modeCorrections) {
    std::vector<std::string> coErrors;
    if (coDecoder->decode(buffer, bufLen, coErrors) == 0) {
      decoded = true;
      countCorrectionEpochs();
      if (mode == modeUnknown) mode = modeCorrections;
    }
    coDecoder->correctionEpochs.clear();
  }

  // A correction stream is parsed for its other messages only while its
  // message types are being logged.
  if (mode == modeCorrections && messTypes != staID && messTypes != QLatin1String("ALL")) {
    return decoded ? 0 : -1;
  }

  parseBytes(buffer, bufLen, decoded);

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
  for (int i = 0; i < bufLen; ++i) {
    if (!rtcm3StoreByte(parser, static_cast<unsigned char>(buffer[i]))) continue;
    for (int r; (r = rtcm3Parse(parser)) != 0;) handleResult(r, decoded);
  }
}

void RTCM3Decoder::handleResult(int r, bool& decoded) {
  // An epoch completion records the type of the message that completed it.
  decodedTypes.append(parser.messageType);
  if (r == RTCM3_DROPPED) return;  // nothing of it was stored

  // A frame of type 1 or 2 would read like an epoch completion: only an
  // observation message completes one.
  if (r == RTCM3_EPOCH_ABSOLUTE || r == RTCM3_EPOCH_MODULO) {
    if (!isObservationMessage(parser.messageType)) return;
    decoded = true;
    takeEpoch(r);
    return;
  }

  switch (r) {
    case 1007:
    case 1008:
    case 1033:
      antennaDescriptors.append(QString::fromLatin1(parser.antennaDescriptor));
      break;
    case 1005:
    case 1006: {
      t_antennaPosition pos;
      pos.xx = parser.antennaX * 0.0001;
      pos.yy = parser.antennaY * 0.0001;
      pos.zz = parser.antennaZ * 0.0001;
      pos.refPoint = 0;
      if (r == 1006) {
        pos.height = parser.antennaHeight * 0.0001;
        pos.hasHeight = true;
      }
      pos.sourceMessage = r;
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
    default:
      break;
  }
}

void RTCM3Decoder::takeEpoch(int r) {
  if (parser.obsTypesReady == 0) {
    setupObsTypes(parser);
    parser.obsTypesReady = 1;
  }
  if (r == RTCM3_EPOCH_MODULO) {
    emit newMessage(staID.toLatin1() + ": No valid RINEX! All values are modulo 299792.458!");
  }

  const Rtcm3EpochData& epoch = parser.completedEpoch;
  const int satCount = std::clamp(epoch.satCount, 0, static_cast<int>(RTCM3_MAXSATS));
  const int typeCount = std::clamp(parser.obsTypeCount, 0, static_cast<int>(RTCM3_OBSTYPES));
  for (int j = 0; j < satCount; ++j) {
    t_obsInternal& o = decodedObs.emplace_back().obsData;
    setSatellite(o, epoch.satellites[j]);
    o.GPSWeek = epoch.week;
    o.GPSWeeks = epoch.epochTimeMs / 1000.0;

    const int flags = epoch.valueFlags[j];
    const double* values = epoch.values[j];
    auto usable = [&](int slot, int flag) {
      return flag != 0 && (flags & flag) != 0 && slot >= 0 && slot < RTCM3_MAXSLOTS &&
             std::isfinite(values[slot]);
    };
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
