/*
 * Turns GPS and GLONASS ephemeris records into RINEX navigation text for the current period's
 * file, for the caller's port, or for both. rotate derives the file name from the current GPS time
 * and, when it changes, forgets the remembered records and opens new files. addGps and addGlonass
 * compare a record with the one remembered for its satellite, format it only when a file or the
 * port takes it, and write it. Until rotate has opened a file, records can reach only the port.
 */
#include "files/zeqNavWriter.h"

#include <QFile>
#include <QLocale>
#include <cmath>

#include "core/cFormat.h"
#include "core/gnssConstants.h"
#include "core/gpsTime.h"
#include "core/zeqHelpers.h"
#include "files/zeqFileName.h"
#include "decoders/rtcm3/rtcm3Time.h"

namespace {
const char kOrbitLine[] = "    %18.11e %18.11e %18.11e %18.11e\n";

// GLONASS times of day placed on the GPS time line near the decoding time.
void glonassEpoch(const glonassephemeris& eph, int& week, int& seconds) {
  // The record's own week and time of week are the starting point that updateGpsTime changes in
  // place. tb by itself is a time of day and could not order records from different days.
  week = eph.gpsWeek;
  seconds = eph.gpsTow;
  updateGpsTime(week, seconds, eph.tb * 1000);
}

struct Calendar {
  int year, month, day, hour, minute, second;
};

Calendar calendarOf(const QDateTime& t) {
  const QDate d = t.date();
  const QTime h = t.time();
  return {d.year(), d.month(), d.day(), h.hour(), h.minute(), h.second()};
}
}  // namespace

double zeqNavWriter::uraMetres(int uraIndex) {
  // The exponent grows by halves up to index 6 and by whole steps above it: index 6 gives 2^4 = 16
  // m, index 7 gives 2^5 = 32 m. Index 1 gives 2.83, which the rounding below lifts to 2.9.
  const double x = uraIndex <= 6 ? std::pow(2.0, 1.0 + uraIndex / 2.0)
                                 : std::pow(2.0, static_cast<double>(uraIndex - 2));
  return std::ceil(10.0 * x) / 10.0;
}

zeqNavWriter::RecordText zeqNavWriter::formatGps(const gpsephemeris& eph) {
  // The record's epoch is the clock reference time TOC; TOE appears separately in the orbit lines
  // as seconds.
  const Calendar c = calendarOf(gpsWeekToDateTime(eph.gpsWeek, eph.TOC));
  RecordText text;
  text.firstV3 = cFormat("G%02d %04d %02d %02d %02d %02d %02d %18.11e %18.11e %18.11e\n", eph.prn,
                         c.year, c.month, c.day, c.hour, c.minute, c.second, eph.af0, eph.af1,
                         eph.af2);
  // Version 2 has no system letter, a two-digit year and seconds with one decimal, so this line
  // cannot be derived from the version 3 one by cutting.
  text.firstV2 = cFormat("%02d %02d %02d %02d %02d %02d%5.1f %18.11e %18.11e %18.11e\n", eph.prn,
                         c.year % 100, c.month, c.day, c.hour, c.minute,
                         static_cast<double>(c.second), eph.af0, eph.af1, eph.af2);
  // The two flags combine as bits: C/A gives 2, P gives 1, both give 3 and neither gives 0.
  const int codesOnL2 = ((eph.flags & GPSEPHF_L2CACODE) ? 2 : 0) +
                        ((eph.flags & GPSEPHF_L2PCODE) ? 1 : 0);
  const int l2pData = (eph.flags & GPSEPHF_L2PCODEDATA) ? 1 : 0;
  // The order of the values is fixed by the RINEX format, where a reader knows a value only by its
  // line and column. Integers are cast to double because the format string expects doubles.
  text.rest = cFormat(kOrbitLine, double(eph.IODE), eph.Crs, eph.deltaN, eph.M0) +
              cFormat(kOrbitLine, eph.Cuc, eph.e, eph.Cus, eph.sqrtA) +
              cFormat(kOrbitLine, double(eph.TOE), eph.Cic, eph.OMEGA0, eph.Cis) +
              cFormat(kOrbitLine, eph.i0, eph.Crc, eph.omega, eph.OMEGADOT) +
              cFormat(kOrbitLine, eph.IDOT, double(codesOnL2), double(eph.gpsWeek),
                      double(l2pData)) +
              cFormat(kOrbitLine, uraMetres(eph.uraIndex), double(eph.svHealth), eph.TGD,
                      double(eph.IODC)) +
              cFormat("    %18.11e %18.11e\n", double(eph.TOW), 0.0);
  return text;
}

zeqNavWriter::RecordText zeqNavWriter::formatGlonass(const glonassephemeris& eph) {
  int week, seconds;
  glonassEpoch(eph, week, seconds);
  // The navigation files carry GLONASS epochs in UTC, as readers expect.
  const QDate gpsDate = gpsWeekToDateTime(week, seconds).date();
  // The leap seconds are looked up for the record's own date, so older records get the count valid
  // then.
  seconds -= gpsUtcLeapSeconds(gpsDate.year(), gpsDate.month(), gpsDate.day());
  // Just after the start of a week the subtraction crosses into the previous one: 5 s less 18 leap
  // seconds is -13, which becomes 604787 s of the week before.
  if (seconds < 0) {
    seconds += kSecondsPerWeek;
    --week;
  }
  const Calendar c = calendarOf(gpsWeekToDateTime(week, seconds));
  // The frame time as UTC time of day.
  const int frameTime = eph.tk - kGlonassMinusUtc >= 0
                            ? eph.tk - kGlonassMinusUtc
                            : eph.tk + static_cast<int>(kSecondsPerDay) - kGlonassMinusUtc;

  RecordText text;
  // tau changes sign because RINEX stores the clock bias as the negative of the broadcast value.
  text.firstV3 = cFormat("R%02d %04d %02d %02d %02d %02d %02d %18.11e %18.11e %18.11e\n",
                         eph.slotNumber, c.year, c.month, c.day, c.hour, c.minute, c.second,
                         -eph.tau, eph.gamma, double(frameTime));
  text.firstV2 = cFormat("%02d %02d %02d %02d %02d %02d%5.1f %18.11e %18.11e %18.11e\n",
                         eph.slotNumber, c.year % 100, c.month, c.day, c.hour, c.minute,
                         static_cast<double>(c.second), -eph.tau, eph.gamma, double(frameTime));
  const double health = (eph.flags & GLOEPHF_UNHEALTHY) ? 1.0 : 0.0;
  // One line per axis holds position, velocity and acceleration; the fourth column carries health,
  // frequency number and E in turn.
  text.rest = cFormat(kOrbitLine, eph.xPos, eph.xVel, eph.xAcc, health) +
              cFormat(kOrbitLine, eph.yPos, eph.yVel, eph.yAcc, double(eph.frequencyNumber)) +
              cFormat(kOrbitLine, eph.zPos, eph.zVel, eph.zAcc, double(eph.E));
  return text;
}

QByteArray zeqNavWriter::header(char fileType, const QString& programField,
                                const QString& userField, const QDateTime& gpsNow) {
  QByteArray first;
  QString date;
  // The C locale keeps month names English whatever the system language, as in "05-Feb-2015".
  const QLocale c = QLocale::c();
  if (fileType == 'M') {
    first = cFormat("%9.2f%11sN: GNSS NAV DATA    M: Mixed%12sRINEX VERSION / TYPE\n", 3.00,
                    "", "");
    // The letters are literal: the time itself is GPS time.
    date = c.toString(gpsNow, QStringLiteral("yyyyMMdd hhmmss")) + QStringLiteral(" UTC");
  } else {
    // RINEX labels start in column 61, so the widths before them must add up to 60; for GPS that
    // is 9 + 11 + 15 + 25. Changing a title means changing the padding after it.
    first = fileType == 'G'
                ? cFormat("%9.2f%11sG: GLONASS NAV DATA%21sRINEX VERSION / TYPE\n", 2.11, "", "")
                : cFormat("%9.2f%11sN: GPS NAV DATA%25sRINEX VERSION / TYPE\n", 2.11, "", "");
    date = c.toString(gpsNow, QStringLiteral("dd-MMM-yyyy"));
  }
  const QString pgm = field20(programField) + field20(userField) + field20(date);
  return first + pgm.toLatin1() + "PGM / RUN BY / DATE\n" + cFormat("%60sEND OF HEADER\n", "");
}

QString zeqNavWriter::fileName(const QString& directory, const QDateTime& gpsNow,
                               const QString& interval, char letter) {
  return zeqFileName::periodic(directory + QStringLiteral("BRDC"), gpsNow, interval, QString(),
                               QLatin1Char(letter));
}

// Any version other than 3 is treated as 2. No file is opened here; that waits for the first
// rotate.
zeqNavWriter::zeqNavWriter(int version, const QString& directory, const QString& programField,
                           const QString& userField, std::function<void(const QByteArray&)> log)
    : navVersion(version == 3 ? 3 : 2),
      navPath(expandedDirectory(directory, &unsetVariable)),
      programNameField(programField),
      userName(userField),
      navFileGPS("zeqApp: ", "navigation file"),
      navFileGlonass("zeqApp: ", "navigation file") {
  navFileGPS.setLogSink(log);
  navFileGlonass.setLogSink(log);
}

zeqNavWriter::~zeqNavWriter() = default;

void zeqNavWriter::openFile(zeqOutputFile& file, const QString& name, bool append, char fileType) {
  // Append alone is not enough: a file that does not exist yet is started anew and gets a header.
  const bool continued = append && QFile::exists(name);
  // A failure is said once until writing works again: the records are lost
  // until a later period's file can be opened.
  if (!file.open(name, continued ? zeqOutputFile::Append : zeqOutputFile::Truncate)) return;
  // No record goes into a file without its header.
  if (!continued && !file.write(header(fileType, programNameField, userName, currentGpsDateTime()))) {
    // A closed file makes isOpen false, which is how addGps and addGlonass learn to leave it out.
    file.close();
  }
}

void zeqNavWriter::rotate(const QString& interval, bool append) {
  if (navPath.isEmpty()) return;
  if (!unsetVariable.isEmpty()) {
    navFileGPS.refuse(unsetVariableMessage(unsetVariable));
    return;
  }
  const QDateTime now = currentGpsDateTime();
  const QString name = fileName(navPath, now, interval, navVersion == 3 ? 'P' : 'N');
  // Cheap to call often, since within a period the name stays the same and nothing is touched.
  if (name == navFileName) return;
  navFileName = name;
  // With the memory emptied, each satellite's next record counts as new, so the new file receives
  // it even when the previous file already had it.
  for (auto& entry : gpsEph) entry.reset();
  for (auto& entry : glonassEph) entry.reset();
  navFileGPS.close();
  navFileGlonass.close();
  openFile(navFileGPS, name, append, navVersion == 3 ? 'M' : 'N');
  // In version 3 the GLONASS records share the mixed file opened above, so the second file stays
  // closed.
  if (navVersion == 2) openFile(navFileGlonass, fileName(navPath, now, interval, 'G'), append, 'G');
}

void zeqNavWriter::write(zeqOutputFile& file, const RecordText& text) {
  if (!file.isOpen()) return;
  // Only the first line depends on the version; the orbit lines are common to both.
  file.write((navVersion == 2 ? text.firstV2 : text.firstV3) + text.rest);
}

// Filing and port output are decided separately: a repeated record, or a PRN outside 1 to 32, is
// not filed but its text is still returned when forPort is set.
QByteArray zeqNavWriter::addGps(const gpsephemeris& record, bool forPort) {
  const int index = record.prn - 1;
  bool toFile = false;
  if (index >= 0 && index < kGpsSatellites) {
    std::optional<gpsephemeris>& kept = gpsEph[index];
    // The week is compared before TOC because TOC restarts each week: week 1801 with TOC 0 is
    // newer than week 1800 with TOC 597600. Equal times count as a repeat.
    toFile = !kept || kept->gpsWeek < record.gpsWeek ||
             (kept->gpsWeek == record.gpsWeek && kept->TOC < record.TOC);
    if (toFile) kept = record;
  }
  // Formatted only for a file or a port that takes it.
  toFile = toFile && navFileGPS.isOpen();
  if (!toFile && !forPort) return QByteArray();
  const RecordText text = formatGps(record);
  if (toFile) write(navFileGPS, text);
  return forPort ? text.v3() : QByteArray();
}

QByteArray zeqNavWriter::addGlonass(const glonassephemeris& record, bool forPort) {
  const int index = record.slotNumber - 1;
  bool toFile = false;
  if (index >= 0 && index < kGlonassSlots) {
    std::optional<glonassephemeris>& kept = glonassEph[index];
    toFile = !kept;
    if (!toFile) {
      // Both records are placed on the GPS time line first, since comparing tb directly would make
      // a record from just after midnight look older than one from the evening before.
      int keptWeek, keptSeconds, week, seconds;
      glonassEpoch(*kept, keptWeek, keptSeconds);
      glonassEpoch(record, week, seconds);
      toFile = week > keptWeek || (week == keptWeek && seconds > keptSeconds);
    }
    if (toFile) kept = record;
  }
  // Must match the choice in rotate, which opens the GLONASS file in version 2 only.
  zeqOutputFile& file = navVersion == 3 ? navFileGPS : navFileGlonass;
  toFile = toFile && file.isOpen();
  if (!toFile && !forPort) return QByteArray();
  const RecordText text = formatGlonass(record);
  if (toFile) write(file, text);
  // The port gets version 3 text even when the files are version 2.
  return forPort ? text.v3() : QByteArray();
}
