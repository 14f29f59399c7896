#ifndef ZEQ_T_EPH_H
#define ZEQ_T_EPH_H

#include <QByteArray>

// Broadcast ephemeris of one satellite.
class t_eph {
 public:
  virtual ~t_eph();

  // Earth-fixed position (m) and clock correction (s) in positionAndClock,
  // earth-fixed velocity (m/s) in velocity, at the given GPS time.
  virtual void satellitePosition(int week, double secondsOfWeek, double positionAndClock[4],
                                 double velocity[3]) const = 0;
  // Full issue of data (for GPS the 10-bit IODC).
  virtual int issueOfData() const = 0;
  // The issue of data as corrections name it (for GPS the 8-bit IODE).
  virtual int issueOfDataEphemeris() const = 0;

  bool isMoreRecent(const t_eph* other) const;

  QByteArray prn;
  int gpsWeek = 0;
  double refTime = 0;
};

#endif
