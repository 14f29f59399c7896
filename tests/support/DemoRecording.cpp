/*
 * Produces a repeatable GPS recording: the station and ephemeris messages come first, then one
 * observation message per epoch, computed from simple formulas without random values. With zero
 * epochs only the leading messages remain.
 */
#include "DemoRecording.h"

#include "Rtcm3TestEncoder.h"
#include "core/gnssConstants.h"

QByteArray demoRecording(int epochs) {
  const double lambda1 = kGpsL1Wavelength;
  const double lambda2 = kGpsL2Wavelength;
  const int prns[] = {2, 5, 7, 12, 15, 20, 24, 29};
  const std::uint32_t startMs = 122400u * 1000u;
  QByteArray out;
  out += Rtcm3TestEncoder::referencePoint(4027893.8, 307045.6, 4919475.0, 0.1);
  out += Rtcm3TestEncoder::antennaDescriptor(1007, "TRM29659.00");
  for (int prn : prns) {
    gpsephemeris eph;
    eph.prn = prn;
    eph.gpsWeek = 1508;
    eph.IODE = eph.IODC = 40 + prn;
    // The reference time equals the time of the first epoch.
    eph.TOC = eph.TOE = 122400;
    eph.sqrtA = 5153.7;
    eph.e = 0.01;
    eph.i0 = 0.95;
    eph.M0 = 0.3 * prn;
    eph.OMEGA0 = 0.1 * prn;
    eph.af0 = 1e-5;
    out += Rtcm3TestEncoder::gpsEphemeris(eph);
  }
  for (int e = 0; e < epochs; ++e) {
    std::vector<Rtcm3TestEncoder::Satellite> sats;
    for (int i = 0; i < int(sizeof(prns) / sizeof(prns[0])); ++i) {
      // Odd indexes move away and even ones closer by 610 a second: at epoch 10 index 1 has
      // 20556100. The motion starts over every 3600 epochs.
      const double range = 20.2e6 + 350e3 * i + 610.0 * (e % 3600) * (i % 2 ? 1 : -1);
      sats.push_back(Rtcm3TestEncoder::satelliteFromMeasurements(
          prns[i], range, range / lambda1 + 0.25, lambda1, range + 2.1, range / lambda2 + 0.5,
          lambda2, 45.0 - i, 38.0 - i));
    }
    // Time of week returns to 0 at the week's end, here at epoch 482400.
    const std::uint32_t ms = (startMs + 1000u * std::uint32_t(e)) % 604800000u;
    out += Rtcm3TestEncoder::gpsObservations(1004, ms, false, sats);
  }
  return out;
}
