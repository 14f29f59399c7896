/*
 * Builds synthetic GPS epochs from the current time, with two-frequency measurements whose ranges
 * grow from epoch to epoch, and encodes them as one frame apiece.
 */
#include "support/LiveRtcm3.h"

#include <vector>

#include "core/gpsTime.h"
#include "support/Rtcm3TestEncoder.h"

QList<QByteArray> liveRtcm3Epochs(int count) {
  int week;
  double seconds;
  currentGpsWeekAndSeconds(week, seconds);
  // Cuts to the whole second and goes back one: 345600.7 s gives 345599000 ms.
  const qint64 start = (qint64(seconds * 1000) / 1000 - 1) * 1000;
  const double l1 = 299792458.0 / 1575.42e6, l2 = 299792458.0 / 1227.60e6;
  QList<QByteArray> frames;
  for (int e = 0; e < count; ++e) {
    std::vector<Rtcm3TestEncoder::Satellite> sats;
    for (int i = 0; i < 8; ++i) {
      const double range = 20.2e6 + 350e3 * i + 120.0 * e;
      sats.push_back(Rtcm3TestEncoder::satelliteFromMeasurements(
          3 + i, range, range / l1, l1, range + 2.0, range / l2, l2, 45, 40));
    }
    // Wraps at the end of the week.
    frames << Rtcm3TestEncoder::gpsObservations(1004, std::uint32_t((start + 200 * e) % 604800000),
                                                false, sats);
  }
  return frames;
}
