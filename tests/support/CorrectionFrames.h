#ifndef ZEQ_TESTS_CORRECTIONFRAMES_H
#define ZEQ_TESTS_CORRECTIONFRAMES_H

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>

#include "decoders/rtcm3/clockOrbit.h"

// Orbit and clock correction frames (4050 to 4057) from a few numbers per
// satellite, through the test encoder.
struct Sat {
  int id;
  int iod;
  double clock;
  double radial;
  double along;
  double cross;
};

// The satellite of the example correction line
// "1490 115710.0 G05    97      5.291      1.201   -1.964    0.821".
inline const Sat kExampleSat{5, 97, 5.291, 1.201, -1.964, 0.821};

std::unique_ptr<ClockOrbitRecord> record(bool glonass, int epochTime, const QList<Sat>& sats);
QByteArray frame(int type, int epochTime, const QList<Sat>& sats, bool more = false);

// The offline clock at a GPS date-time given as ISO text.
void setClock(const QString& isoGps);
// corrPath and corrIntr in the settings store.
void setCorrectionSettings(const QString& corrPath, const QString& corrIntr = QStringLiteral("1 day"));

#endif
