#ifndef ZEQ_RTCM2DECODER_H
#define ZEQ_RTCM2DECODER_H

#include <QByteArray>
#include <QList>
#include <QMap>
#include <string>
#include <vector>

#include "core/GPSDecoder.h"
#include "decoders/common/EpochReference.h"
#include "decoders/rtcm2/RTCM2_03.h"
#include "decoders/rtcm2/RTCM2_22.h"
#include "decoders/rtcm2/RTCM2_23.h"
#include "decoders/rtcm2/RTCM2_24.h"
#include "decoders/rtcm2/RTCM2_CorrBlock.h"
#include "decoders/rtcm2/RTCM2_ObsEpoch.h"
#include "decoders/rtcm2/RTCM2packet.h"

class t_eph;
struct gpsephemeris;

// Decoder of RTCM 2.x streams: observations from messages 18/19, and from
// 20/21 with stored broadcast ephemeris; antenna data from 3, 22, 23, 24.
// The ephemeris store is filled from the main thread: callers of decode()
// and storeEphemeris() hold the stream's mutex.
class RTCM2Decoder : public GPSDecoder {
 public:
  explicit RTCM2Decoder(const QByteArray& staID);
  ~RTCM2Decoder() override;
  RTCM2Decoder(const RTCM2Decoder&) = delete;
  RTCM2Decoder& operator=(const RTCM2Decoder&) = delete;

  int decode(const char* buffer, int bufLen, std::vector<std::string>& errmsg) override;

  int getStationCoordinates(double& x, double& y, double& z) const;
  bool storeEphemeris(const gpsephemeris& rec);
  void correctionsToObservations(std::vector<std::string>& errmsg);

  QByteArray staID;
  QByteArray buffer;
  RTCM2packet packet;
  RTCM2_ObsEpoch obsEpoch;
  RTCM2_03 msg03;
  RTCM2_22 msg22;
  RTCM2_23 msg23;
  RTCM2_24 msg24;
  RTCM2_CorrBlock corrBlock;
  QMap<QByteArray, QList<t_eph*>> ephemerides;

 private:
  void translateObsEpoch(int clockWeek, double clockSeconds);

  // Epochs of messages 18 to 21 carry their time within the hour only.
  EpochReference epochReference;
};

// Geometric range (m) from the receiver to the satellite at its transmission
// time, earth rotation during the travel included, and the satellite clock
// term (m). The transmission time and satellite position of the last pass
// are returned too.
void rangeToSatellite(const t_eph* eph, double xRec, double yRec, double zRec, int week,
                      double seconds, double& rho, double& clk, int& transmitWeek,
                      double& transmitSeconds, double satellite[3]);

#endif
