/*
 * Holds the broadcast elements of one GPS satellite together with the model that evaluates them.
 * Angles are in radians and rates in radians per second, as the formulas use them without
 * conversion.
 */
#ifndef ZEQ_T_EPHGPS_H
#define ZEQ_T_EPHGPS_H

#include "decoders/ephemeris/t_eph.h"

struct gpsephemeris;

// GPS broadcast ephemeris with the orbit model of IS-GPS-200.
class t_ephGPS : public t_eph {
 public:
  t_ephGPS() = default;

  void setFromRecord(const gpsephemeris& rec);

  void satellitePosition(int week, double secondsOfWeek, double positionAndClock[4],
                         double velocity[3]) const override;
  int issueOfData() const override;
  int issueOfDataEphemeris() const override;

  double TOW = 0;
  // Seconds of the week gpsWeek, like TOE; the clock polynomial starts here.
  double TOC = 0;
  double TOE = 0;
  // A whole number held as a double, like IODC; the accessors cast it to int.
  double IODE = 0;
  double IODC = 0;
  double af0 = 0;
  double af1 = 0;
  double af2 = 0;
  double Crs = 0;
  double deltaN = 0;
  double M0 = 0;
  double Cuc = 0;
  double e = 0;
  double Cus = 0;
  double sqrtA = 0;
  double Cic = 0;
  double OMEGA0 = 0;
  double Cis = 0;
  double i0 = 0;
  double Crc = 0;
  double omega = 0;
  double OMEGADOT = 0;
  double IDOT = 0;
  double TGD = 0;
};

#endif
