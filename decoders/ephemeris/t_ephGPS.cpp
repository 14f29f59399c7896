/*
 * Fills a GPS ephemeris from a record and computes the satellite's position, velocity and clock
 * correction from it. The computation solves Kepler's equation, corrects radius, inclination and
 * argument of latitude with the harmonic terms, turns the orbital plane into the earth-fixed frame
 * and differentiates the same formulas for the velocity. Until setFromRecord has given a nonzero
 * sqrtA, the results are all zero.
 */
#include "decoders/ephemeris/t_ephGPS.h"

#include <cmath>

#include "core/gnssConstants.h"
#include "core/gpsTime.h"
#include "core/gpsephemeris.h"

namespace {
// Ordinary orbits converge in a handful of steps; the bound only keeps
// absurd elements from looping.
constexpr int kMaxKeplerSteps = 50;
}  // namespace

void t_ephGPS::setFromRecord(const gpsephemeris& rec) {
  // Number 5 becomes G05, the form of the key under which ephemerides are stored and looked up.
  prn = "G" + QByteArray::number(rec.prn).rightJustified(2, '0');
  // A week the 10-bit field could have given (also with 1024 added) is
  // placed nearest the current week; a larger one is already full.
  gpsWeek = rec.gpsWeek < 2048 ? fullWeekFrom10Bit(rec.gpsWeek) : rec.gpsWeek;
  TOW = rec.TOW;
  TOC = rec.TOC;
  TOE = rec.TOE;
  IODE = rec.IODE;
  IODC = rec.IODC;
  // isMoreRecent compares this, so within a week the later TOE wins.
  refTime = TOE;
  af0 = rec.af0;
  af1 = rec.af1;
  af2 = rec.af2;
  Crs = rec.Crs;
  deltaN = rec.deltaN;
  M0 = rec.M0;
  Cuc = rec.Cuc;
  e = rec.e;
  Cus = rec.Cus;
  sqrtA = rec.sqrtA;
  Cic = rec.Cic;
  OMEGA0 = rec.OMEGA0;
  Cis = rec.Cis;
  i0 = rec.i0;
  Crc = rec.Crc;
  omega = rec.omega;
  OMEGADOT = rec.OMEGADOT;
  IDOT = rec.IDOT;
  TGD = rec.TGD;
}

int t_ephGPS::issueOfData() const { return static_cast<int>(IODC); }

int t_ephGPS::issueOfDataEphemeris() const { return static_cast<int>(IODE) & 0xFF; }

void t_ephGPS::satellitePosition(int week, double secondsOfWeek, double xc[4], double vv[3]) const {
  for (int i = 0; i < 4; ++i) xc[i] = 0;
  for (int i = 0; i < 3; ++i) vv[i] = 0;

  const double a0 = sqrtA * sqrtA;
  if (a0 == 0) return;

  const double n0 = std::sqrt(kEarthGravitation / (a0 * a0 * a0));
  double tk = secondsOfWeek - TOE;
  // TOE counts within gpsWeek: for a TOE of 604000, a time 10 s into the next week gives 810 s.
  if (week != gpsWeek) tk += (week - gpsWeek) * double(kSecondsPerWeek);
  const double n = n0 + deltaN;
  const double M = M0 + n * tk;

  double E = M;
  for (int step = 0; step < kMaxKeplerSteps; ++step) {
    const double E_new = M + e * std::sin(E);
    // The change of the angle times the semi-major axis is a distance, so the iteration stops at 1
    // mm along the orbit.
    const double change = std::fabs(E_new - E) * a0;
    E = E_new;
    if (change <= 0.001) break;
  }

  const double v = 2.0 * std::atan(std::sqrt((1.0 + e) / (1.0 - e)) * std::tan(E / 2));
  const double u0 = v + omega;
  const double sin2u0 = std::sin(2 * u0);
  const double cos2u0 = std::cos(2 * u0);
  const double r = a0 * (1 - e * std::cos(E)) + Crc * cos2u0 + Crs * sin2u0;
  const double i = i0 + IDOT * tk + Cic * cos2u0 + Cis * sin2u0;
  const double u = u0 + Cuc * cos2u0 + Cus * sin2u0;
  const double xp = r * std::cos(u);
  const double yp = r * std::sin(u);
  // OMEGA0 refers to the start of the week, so the earth's rotation up to TOE is taken off as well
  // as that during tk.
  const double OM = OMEGA0 + (OMEGADOT - kEarthRotationRate) * tk - kEarthRotationRate * TOE;

  const double sinom = std::sin(OM);
  const double cosom = std::cos(OM);
  const double sini = std::sin(i);
  const double cosi = std::cos(i);
  xc[0] = xp * cosom - yp * cosi * sinom;
  xc[1] = xp * sinom + yp * cosi * cosom;
  xc[2] = yp * sini;

  double tc = secondsOfWeek - TOC;
  if (week != gpsWeek) tc += (week - gpsWeek) * double(kSecondsPerWeek);
  // The last term is the relativistic effect of the orbit's eccentricity. TGD is not part of this
  // sum.
  xc[3] = af0 + af1 * tc + af2 * tc * tc + kRelativisticClockF * e * std::sqrt(a0) * std::sin(E);

  const double tanv2 = std::tan(v / 2);
  const double dEdM = 1 / (1 - e * std::cos(E));
  // Chain rule: the change of v with E, times that of E with M, times the mean motion n.
  const double dotv = std::sqrt((1.0 + e) / (1.0 - e)) / std::cos(E / 2) / std::cos(E / 2) /
                      (1 + tanv2 * tanv2) * dEdM * n;
  // The harmonic terms depend on twice the angle, hence the factor 2 in this and the next rates.
  const double dotu = dotv + (-Cuc * sin2u0 + Cus * cos2u0) * 2 * dotv;
  const double dotom = OMEGADOT - kEarthRotationRate;
  const double doti = IDOT + (-Cic * sin2u0 + Cis * cos2u0) * 2 * dotv;
  const double dotr = a0 * e * std::sin(E) * dEdM * n + (-Crc * sin2u0 + Crs * cos2u0) * 2 * dotv;
  const double dotx = dotr * std::cos(u) - r * std::sin(u) * dotu;
  const double doty = dotr * std::sin(u) + r * std::cos(u) * dotu;

  vv[0] = cosom * dotx - cosi * sinom * doty - xp * sinom * dotom - yp * cosi * cosom * dotom +
          yp * sini * sinom * doti;
  vv[1] = sinom * dotx + cosi * cosom * doty + xp * cosom * dotom - yp * cosi * sinom * dotom -
          yp * sini * cosom * doti;
  vv[2] = sini * doty + yp * cosi * doti;
}
