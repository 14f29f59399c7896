#ifndef ZEQ_FILENAME_H
#define ZEQ_FILENAME_H

#include <QChar>
#include <QDateTime>
#include <QString>

// Names of the files that follow a period setting ("15 min", "1 day", ...):
// stem, day of year (three digits), the period's suffix, tail, ".", the
// two-digit year and the type letter, as "BRDC335K15.08N". periodEnd gets
// the moment the period ends.
class zeqFileName {
 public:
  static QString periodic(const QString& stem, const QDateTime& gpsTime, const QString& interval,
                          const QString& tail, QChar letter, QDateTime* periodEnd = nullptr);
};

#endif
