/*
 * Builds period file names from the GPS date, leaving the period part to intervalSuffix.
 */
#include "files/zeqFileName.h"

#include "core/zeqHelpers.h"

QString zeqFileName::periodic(const QString& stem, const QDateTime& gpsTime, const QString& interval,
                              const QString& tail, QChar letter, QDateTime* periodEnd) {
  const QDate day = gpsTime.date();
  // Zero padding keeps the widths fixed: 5 February 2015 gives "036" and "15".
  return stem + QString::number(day.dayOfYear()).rightJustified(3, QLatin1Char('0')) +
         intervalSuffix(gpsTime, interval, periodEnd) + tail + QLatin1Char('.') +
         QString::number(day.year() % 100).rightJustified(2, QLatin1Char('0')) + letter;
}
