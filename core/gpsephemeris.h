#ifndef ZEQ_GPSEPHEMERIS_H
#define ZEQ_GPSEPHEMERIS_H

#include <QMetaType>

// One GPS broadcast ephemeris as decoded from RTCM 3 message 1019 or an
// RTIGS record 300. Angles and rates in radians, times in seconds of week.
struct gpsephemeris {
  int flags = 0;  // 1: L2 P data flag; 2 and 4: low and high bit of codes on L2
  int prn = 0;
  int IODE = 0;
  int uraIndex = 0;
  int svHealth = 0;
  int gpsWeek = 0;
  int IODC = 0;
  int TOW = 0;
  int TOC = 0;
  int TOE = 0;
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

enum {
  GPSEPHF_L2PCODEDATA = 1,
  GPSEPHF_L2PCODE = 2,
  GPSEPHF_L2CACODE = 4,
};

Q_DECLARE_METATYPE(gpsephemeris)

#endif
