/*
 * Decodes an RTCM 2 stream into observations. decode adds new bytes to a buffer, reads packets
 * from it and hands each to the object for its message type. Raw measurements (18, 19) become
 * observations directly, while corrections (20, 21) are turned back into observations with the
 * station position of message 3 and ephemerides that storeEphemeris must have taken in before.
 * Both ways complete their times through the shared epochReference, and each placed epoch moves it
 * on.
 */
#include "decoders/rtcm2/RTCM2Decoder.h"

#include <QString>
#include <cmath>
#include <optional>

#include "core/gnssConstants.h"
#include "core/gpsTime.h"
#include "decoders/ephemeris/t_ephGPS.h"
#include "core/gpsephemeris.h"

namespace {
// Keeping a few issues lets corrections that still name an earlier ephemeris find it after a newer
// one has arrived.
constexpr int kMaxStoredPerSatellite = 3;
// The light time converges to 0.1 mm in three or four passes.
constexpr int kMaxLightTimePasses = 10;
}  // namespace

RTCM2Decoder::RTCM2Decoder(const QByteArray& id) : staID(id) {}

RTCM2Decoder::~RTCM2Decoder() {
  // The lists own their ephemerides.
  for (auto& list : ephemerides) qDeleteAll(list);
  ephemerides.clear();
}

// Returns -1 and leaves x, y and z untouched until a valid message 3 is there. A valid message 22
// adds its L1 offset.
int RTCM2Decoder::getStationCoordinates(double& x, double& y, double& z) const {
  if (!msg03.valid) return -1;
  x = msg03.x;
  y = msg03.y;
  z = msg03.z;
  if (msg22.valid) {
    x += msg22.dL1[0];
    y += msg22.dL1[1];
    z += msg22.dL1[2];
  }
  return 0;
}

int RTCM2Decoder::decode(const char* bytes, int length, std::vector<std::string>& errmsg) {
  errmsg.clear();
  if (bytes && length > 0) buffer.append(bytes, length);

  int clockWeek;
  double clockSeconds;
  currentGpsWeekAndSeconds(clockWeek, clockSeconds);

  bool decoded = false;
  for (;;) {
    const RTCM2packet::ReadResult result = packet.readPacket(buffer);
    // A dropped byte still moves the search forward, so the loop goes on; a result without a valid
    // packet ends it.
    if (result == RTCM2packet::ByteDropped) continue;
    if (result != RTCM2packet::PacketRead || !packet.isValid()) break;

    const int type = packet.messageType();
    decodedTypes.append(type);
    switch (type) {
      case 18:
      case 19:
        obsEpoch.extract(packet);
        // The measurements of one epoch can be spread over several messages, so they gather in
        // obsEpoch until it is complete.
        if (obsEpoch.epochComplete()) {
          translateObsEpoch(clockWeek, clockSeconds);
          obsEpoch.clear();
          decoded = true;
        }
        break;
      case 20:
      case 21:
        corrBlock.extract(packet);
        if (corrBlock.complete) {
          correctionsToObservations(errmsg);
          decoded = true;
        }
        break;
      case 3:
        msg03.extract(packet);
        if (msg03.valid) {
          t_antennaPosition pos;
          // Contains the offset of a message 22 received earlier; one that comes later counts from
          // the next use of the coordinates.
          getStationCoordinates(pos.xx, pos.yy, pos.zz);
          pos.refPoint = 1;
          pos.sourceMessage = 3;
          antennaPositions.append(pos);
        }
        break;
      case 22:
        msg22.extract(packet);
        break;
      case 23:
        msg23.extract(packet);
        if (msg23.valid) antennaDescriptors.append(QString::fromLatin1(msg23.antType));
        break;
      case 24:
        msg24.extract(packet);
        if (msg24.valid) {
          t_antennaPosition pos;
          pos.xx = msg24.x;
          pos.yy = msg24.y;
          pos.zz = msg24.z;
          pos.refPoint = 0;
          pos.sourceMessage = 24;
          antennaPositions.append(pos);
        }
        break;
      default:
        break;
    }
  }
  // 0 if an epoch or a block of corrections was completed in this call; station messages alone
  // give -1.
  return decoded ? 0 : -1;
}

void RTCM2Decoder::translateObsEpoch(int clockWeek, double clockSeconds) {
  int refWeek;
  double refSeconds;
  epochReference.reference(clockWeek, clockSeconds, refWeek, refSeconds);
  int week;
  double seconds;
  obsEpoch.resolveHourAmbiguity(refWeek, refSeconds, week, seconds);
  // The placed time becomes the base for the next epoch, so this has to follow the resolution of
  // the hour.
  epochReference.epochPlaced(week, seconds, clockWeek, clockSeconds);
  for (int i = 0; i < obsEpoch.count; ++i) {
    const std::size_t k = static_cast<std::size_t>(i);
    t_obsInternal& o = decodedObs.emplace_back().obsData;
    const zeqSatellite& satellite = obsEpoch.satellites[k];
    o.satSys = satellite.system;
    o.satNum = satellite.number;
    o.GPSWeek = week;
    o.GPSWeeks = seconds;
    o.C1 = obsEpoch.rangeCA[k];
    o.P1 = obsEpoch.rangeP1[k];
    o.P2 = obsEpoch.rangeL2[k];
    o.L1 = obsEpoch.fixedPhaseL1(i);
    o.L2 = obsEpoch.fixedPhaseL2(i);
    o.slip_cnt_L1 = obsEpoch.lossL1[k];
    o.slip_cnt_L2 = obsEpoch.lossL2[k];
    o.lock_timei_L1 = -1;
    o.lock_timei_L2 = -1;
  }
}

// Keeps each satellite's list sorted from oldest to newest. The walk passes the older entries and
// stops at the first that is not older; an entry with the same issue met on the way makes the new
// one a duplicate. Returns true only if the ephemeris was kept, and the list then owns it.
bool RTCM2Decoder::storeEphemeris(const gpsephemeris& rec) {
  t_ephGPS* eph = new t_ephGPS();
  eph->setFromRecord(rec);
  QList<t_eph*>& list = ephemerides[eph->prn];

  int pos = 0;
  for (; pos < list.size(); ++pos) {
    if (list[pos]->issueOfData() == eph->issueOfData()) {
      delete eph;
      return false;
    }
    if (!eph->isMoreRecent(list[pos])) break;
  }
  // In a full list, one that belongs at the front would be deleted by the trimming below and yet
  // be reported as stored.
  if (pos == 0 && list.size() >= kMaxStoredPerSatellite) {
    delete eph;
    return false;
  }
  list.insert(pos, eph);
  while (list.size() > kMaxStoredPerSatellite) delete list.takeFirst();
  return true;
}

// Finds the range for a signal received at the given time by iterating on its travel time: the
// range gives the transmission time, which gives a new satellite position and so a new range. On
// return wt and ts hold the transmission time, xs the satellite's position at it and clk its clock
// correction in metres. eph must not be null.
void rangeToSatellite(const t_eph* eph, double xRec, double yRec, double zRec, int week,
                      double seconds, double& rho, double& clk, int& wt, double& ts,
                      double xs[3]) {
  double xc[4];
  double vv[3];
  eph->satellitePosition(week, seconds, xc, vv);
  wt = week;
  ts = seconds;
  double rhoPrev = 0;
  rho = 0;
  for (int pass = 0; pass < kMaxLightTimePasses; ++pass) {
    // The earth turns while the signal travels, so the receiver is rotated into the earth-fixed
    // frame of the transmission time. A travel time of 0.07 s moves a receiver on the equator by
    // about 33 m. The first pass has no range yet and rotates by nothing.
    const double alpha = rhoPrev * kEarthRotationRate / kSpeedOfLight;
    const double rx = std::cos(alpha) * xRec - std::sin(alpha) * yRec;
    const double ry = std::cos(alpha) * yRec + std::sin(alpha) * xRec;
    const double rz = zRec;
    const double rho1 = std::sqrt((rx - xc[0]) * (rx - xc[0]) + (ry - xc[1]) * (ry - xc[1]) +
                                  (rz - xc[2]) * (rz - xc[2]));
    // Counted from the reception time in each pass, so the travel times do not add up.
    ts = seconds - rho1 / kSpeedOfLight;
    wt = week;
    // The travel time is a fraction of a second: one week step at most in
    // any real case, a few for garbage.
    for (int step = 0; step < 4 && ts < 0; ++step) {
      // Received at 0.03 s after 0.07 s of travel, the signal left at 604799.96 s of the week
      // before.
      ts += kSecondsPerWeek;
      --wt;
    }
    for (int step = 0; step < 4 && ts > kSecondsPerWeek; ++step) {
      ts -= kSecondsPerWeek;
      ++wt;
    }
    eph->satellitePosition(wt, ts, xc, vv);
    rho = std::sqrt((rx - xc[0]) * (rx - xc[0]) + (ry - xc[1]) * (ry - xc[1]) +
                    (rz - xc[2]) * (rz - xc[2]));
    if (std::fabs(rho - rhoPrev) <= 0.0001) break;
    rhoPrev = rho;
  }
  clk = xc[3] * kSpeedOfLight;
  xs[0] = xc[0];
  xs[1] = xc[1];
  xs[2] = xc[2];
}

// Reverses what the reference station did: it computes the range to each GPS satellite from the
// ephemeris the correction names and takes the correction off to get the measurement back. Without
// a station position there is nothing to compute from, so it returns at once.
void RTCM2Decoder::correctionsToObservations(std::vector<std::string>& errmsg) {
  if (!msg03.valid || !corrBlock.complete) return;

  double rx, ry, rz;
  getStationCoordinates(rx, ry, rz);

  int clockWeek;
  double clockSeconds;
  currentGpsWeekAndSeconds(clockWeek, clockSeconds);
  int week;
  double seconds;
  epochReference.reference(clockWeek, clockSeconds, week, seconds);

  const double t = corrBlock.time;
  // Observations are stamped with the time rounded to 10 ms, and the rest goes into the values as
  // a distance: 12.3412 s gives 12.34 s and 0.0012 s, about 360 km.
  const double tr = std::floor(t * 100.0 + 0.5) / 100.0;
  const double dtc = (t - tr) * kSpeedOfLight;
  int w1, w2;
  double s1, s2;
  // The exact time serves the range computation, the rounded one the time stamp and
  // epochReference.
  resolveHourAmbiguity(t, week, seconds, w1, s1);
  resolveHourAmbiguity(tr, week, seconds, w2, s2);
  epochReference.epochPlaced(w2, s2, clockWeek, clockSeconds);

  struct Kind {
    const char* name;
    int flag;
  };
  static const Kind kinds[4] = {{"L1", RTCM2_CorrSat::PHASE_L1},
                                {"L2", RTCM2_CorrSat::PHASE_L2},
                                {"P1", RTCM2_CorrSat::RANGE_L1},
                                {"P2", RTCM2_CorrSat::RANGE_L2}};

  for (const auto& entry : corrBlock.epochEntries) {
    const zeqSatellite& satellite = entry.first;
    const RTCM2_CorrSat& cs = *entry.second;
    if (satellite.system != 'G') continue;

    const QByteArray name = "G" + QByteArray::number(satellite.number).rightJustified(2, '0');
    auto listIt = ephemerides.constFind(name);
    if (listIt == ephemerides.constEnd()) {
      errmsg.push_back("missing eph for " + name.toStdString());
      continue;
    }
    const QList<t_eph*>& list = listIt.value();

    std::optional<t_obs> obs;
    std::string missing;
    for (int k = 0; k < 4; ++k) {
      if ((cs.received & kinds[k].flag) == 0) continue;
      double corr = 0;
      int iod = 0;
      switch (k) {
        case 0: corr = cs.phaseCorrL1 * kGpsL1Wavelength; iod = cs.iodPhaseL1; break;
        case 1: corr = cs.phaseCorrL2 * kGpsL2Wavelength; iod = cs.iodPhaseL2; break;
        case 2: corr = cs.rangeCorrL1; iod = cs.iodRangeL1; break;
        default: corr = cs.rangeCorrL2; iod = cs.iodRangeL2; break;
      }
      const t_eph* eph = nullptr;
      for (const t_eph* e : list) {
        // A correction fits only the ephemeris it was formed with; another issue would give a
        // different range. The issue is given for each measurement, so those of one satellite may
        // use different ephemerides.
        if (e->issueOfDataEphemeris() == iod) {
          eph = e;
          break;
        }
      }
      if (!eph) {
        missing += QString::asprintf("%s:%3d   ", kinds[k].name, iod).toStdString();
        continue;
      }
      double rho, clk, ts, xs[3];
      int wt;
      rangeToSatellite(eph, rx, ry, rz, w1, s1, rho, clk, wt, ts, xs);
      const double value = rho - corr + dtc - clk;
      // Created with the first usable measurement, so a satellite without a matching ephemeris
      // leaves no empty observation.
      if (!obs) {
        obs.emplace();
        obs->obsData.satSys = satellite.system;
        obs->obsData.satNum = satellite.number;
        obs->obsData.GPSWeek = w2;
        obs->obsData.GPSWeeks = s2;
      }
      switch (k) {
        case 0:
          // Phases are stored in cycles, ranges in metres.
          obs->obsData.L1 = value / kGpsL1Wavelength;
          obs->obsData.slip_cnt_L1 = cs.lossL1;
          obs->obsData.lock_timei_L1 = -1;
          break;
        case 1:
          obs->obsData.L2 = value / kGpsL2Wavelength;
          obs->obsData.slip_cnt_L2 = cs.lossL2;
          obs->obsData.lock_timei_L2 = -1;
          break;
        case 2:
          (cs.pCodeL1 ? obs->obsData.P1 : obs->obsData.C1) = value;
          break;
        default:
          (cs.pCodeL2 ? obs->obsData.P2 : obs->obsData.C2) = value;
          break;
      }
    }
    if (!missing.empty())
      errmsg.push_back("missing eph for " + name.toStdString() + " , IODs " + missing);
    // Measurements that found their ephemeris are kept even when others of the satellite are
    // reported as missing.
    if (obs) decodedObs.push_back(*obs);
  }
}
