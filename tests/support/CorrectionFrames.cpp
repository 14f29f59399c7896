/*
 * Builds correction frames from short satellite lists, and sets the offline clock and the settings
 * that tests of corrections depend on.
 */
#include "CorrectionFrames.h"

#include <QDateTime>
#include <QSettings>
#include <cstring>

#include "ClockOrbitTestEncoder.h"
#include "core/gpsTime.h"

std::unique_ptr<ClockOrbitRecord> record(bool glonass, int epochTime, const QList<Sat>& sats) {
  auto rec = std::make_unique<ClockOrbitRecord>();
  // Fields not set below, such as the orbit flags, are therefore encoded as 0.
  std::memset(rec.get(), 0, sizeof(ClockOrbitRecord));
  const int first = glonass ? kClockOrbitGlonassOffset : 0;
  (glonass ? rec->glonassEpochTime : rec->gpsEpochTime) = epochTime;
  (glonass ? rec->numberOfGlonassSat : rec->numberOfGpsSat) = sats.size();
  for (int i = 0; i < sats.size(); ++i) {
    // The index is not checked, so the list must fit in the entries from first on.
    ClockOrbitSat& s = rec->sat[first + i];
    s.id = sats[i].id;
    s.iod = sats[i].iod;
    s.clock[0] = sats[i].clock;
    s.clock[1] = 0.00123;
    s.orbit[0] = sats[i].radial;
    s.orbit[1] = sats[i].along;
    s.orbit[2] = sats[i].cross;
    s.orbit[4] = -0.0004;
  }
  return rec;
}

QByteArray frame(int type, int epochTime, const QList<Sat>& sats, bool more) {
  const bool glonass = type == 4053 || type == 4054 || type == 4057;
  return ClockOrbitTestEncoder::clockOrbitFrame(type, *record(glonass, epochTime, sats), more);
}


void setClock(const QString& isoGps) {
  QDateTime dt = QDateTime::fromString(isoGps, Qt::ISODate);
  // Text without a zone is read as local time; changing the specification keeps the digits, so
  // 10:00 stays 10:00 in any time zone.
  dt.setTimeSpec(Qt::UTC);
  setOfflineClock(dt);
}

void setCorrectionSettings(const QString& corrPath, const QString& corrIntr) {
  QSettings settings;
  settings.setValue(QStringLiteral("corrPath"), corrPath);
  settings.setValue(QStringLiteral("corrIntr"), corrIntr);
  // Writes the values out now instead of at a later event loop pass.
  settings.sync();
}
