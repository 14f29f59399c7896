/*
 * Draws observation fields for tests from the caller's generator, so an equal seed repeats the
 * same sequence. value() mixes realistic magnitudes with awkward numbers, and observation() fills
 * a record from it.
 */
#include "support/RandomObservations.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace randomobs {

double value(QRandomGenerator& random) {
  const double u = random.generateDouble();
  // Cases 0 to 11 take one draw in sixteen apiece; 12 to 15 fall to the default, a quarter of the
  // draws, with magnitudes spread over twelve decades.
  switch (random.bounded(16)) {
    case 0:
      return 0.0;
    case 1:
      return -0.0;
    case 2: {
      // Several lie around the limit where three decimals outgrow 14 columns: 9999999999.999 just
      // fits, 10000000000.000 does not.
      const double special[] = {std::numeric_limits<double>::quiet_NaN(),
                                std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity(),
                                1e10, -1e9, 9999999999.9995, -999999999.9995,
                                std::nextafter(9999999999.9995, 0.0), 1e300, 5e-324};
      return special[random.bounded(int(std::size(special)))];
    }
    case 3:  // an exact half at the fourth decimal (odd / 16)
      // Sixteenths are exact in binary, so 1/16 = 0.0625 is a true tie when rounded to three
      // decimals.
      return std::floor(u * 3e7) + (2 * random.bounded(8) + 1) / 16.0;
    case 4:  // an exact half at the eighth decimal (odd / 256)
      return std::floor(u * 604800) + (2 * random.bounded(128) + 1) / 256.0;
    case 5:
      return std::round(u * 64 * 4) / 4;  // strength, 0.25 dB-Hz
    case 6:
    case 7:
      return std::round((19e6 + u * 7e6) / 0.02) * 0.02;  // range, 0.02 m
    case 8:
      return 19e6 + u * 7e6 + 299792.458 * random.bounded(80);
    case 9:
    case 10:
      return (u - 0.5) * 4e8;  // phase, cycles
    case 11:
      return (u - 0.5) * 2e-3;
    default:
      return (u - 0.5) * std::pow(10.0, random.bounded(12));
  }
}

t_obsInternal observation(QRandomGenerator& random) {
  t_obs o;
  t_obsInternal& d = o.obsData;
  const char systems[] = {'G', 'R', 'S', 'E'};
  d.satSys = systems[random.bounded(4)];
  // The upper bound is exclusive: usually 1 to 39, one time in twenty -200 to 199.
  d.satNum = random.bounded(20) == 0 ? int(random.bounded(-200, 200)) : int(random.bounded(1, 40));
  d.GPSWeek = random.bounded(20) == 0 ? int(random.bounded(-5, 20000)) : 1625;
  d.GPSWeeks = random.bounded(4) == 0 ? value(random) : std::round(random.generateDouble() * 604800e3) / 1e3;
  // A third are set to zero outright, besides the zeros value() yields.
  for (double* field : {&d.C1, &d.C2, &d.P1, &d.P2, &d.L1, &d.L2, &d.S1, &d.S2}) {
    *field = random.bounded(3) == 0 ? 0.0 : value(random);
  }
  d.SNR1 = int(random.bounded(-2, 12));
  d.SNR2 = random.bounded(10) == 0 ? int(random.generate()) : int(random.bounded(0, 10));
  const char id[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  o.setStationId(QByteArray(id, int(random.bounded(0, 21))));
  return d;
}

}  // namespace randomobs
