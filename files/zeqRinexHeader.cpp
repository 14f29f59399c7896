/*
 * Assembles an observation file header as a list of lines. Both entry points start with the
 * version and program lines and close with the observation types, the first epoch, the source
 * comment and the end label; between them stand either default station lines or the lines kept
 * from a skeleton. The public fields must be filled in beforehand, since the line builders use
 * them unchecked. The order of codes in typesLines is a contract with
 * zeqRinexRecords::appendObservationRecord, which writes values by position without naming them.
 */
#include "files/zeqRinexHeader.h"

#include <QLocale>

#include "core/cFormat.h"

namespace {
// Each label is looked for anywhere in a skeleton line. END OF HEADER is among them so that the
// skeleton's own end line is dropped and the lines added after the station lines still fall inside
// the header.
const char* const kOwnedLabels[] = {
    "RINEX VERSION / TYPE", "PGM / RUN BY / DATE",  "# / TYPES OF OBSERV",
    "SYS / # / OBS TYPES",  "TIME OF FIRST OBS",    "WAVELENGTH FACT L1/2",
    "END OF HEADER",
};

// The last argument makes leftJustified cut as well as fill, so an overlong text cannot push the
// label away from column 61.
QByteArray pad(const QByteArray& text, int width) {
  return text.leftJustified(width, ' ', true);
}
}  // namespace

QByteArray zeqRinexHeader::line(const QByteArray& content, const char* label) {
  return pad(content, 60) + label;
}

bool zeqRinexHeader::isWriterOwned(const QString& skeletonLine) {
  for (const char* label : kOwnedLabels) {
    if (skeletonLine.contains(QLatin1String(label))) return true;
  }
  return false;
}

QByteArray zeqRinexHeader::versionLine() const {
  return rinexVersion == 3
             ? QByteArray("     3.00           OBSERVATION DATA    M (MIXED)           RINEX VERSION / TYPE")
             : QByteArray("     2.11           OBSERVATION DATA    M (MIXED)           RINEX VERSION / TYPE");
}

QByteArray zeqRinexHeader::programLine() const {
  // The C locale keeps the month abbreviation English whatever the system's language. The version
  // 3 pattern fills exactly 20 characters; the version 2 date has 11 and is padded.
  const QLocale c = QLocale::c();
  const QString date = rinexVersion == 3
                           ? c.toString(creation, QStringLiteral("yyyyMMdd hhmmss 'UTC' "))
                           : c.toString(creation.date(), QStringLiteral("dd-MMM-yyyy"));
  const QByteArray content = pad(programField.toLatin1(), 20) + pad(userField.toLatin1(), 20) +
                             pad(date.toLatin1(), 20);
  return content + "PGM / RUN BY / DATE";
}

QList<QByteArray> zeqRinexHeader::typesLines() const {
  if (rinexVersion == 3) {
    return {
        "G   10 C1C C1P L1C S1C C2X C2P L2X S2X L2P S2P              SYS / # / OBS TYPES",
        "R   10 C1C C1P L1C S1C C2C C2P L2C S2C L2P S2P              SYS / # / OBS TYPES",
        "S    3 C1C L1C S1C                                          SYS / # / OBS TYPES",
    };
  }
  // These eight types take two lines per record: five values, then three.
  return {"     8    C1    C2    P1    P2    L1    L2    S1    S2      # / TYPES OF OBSERV"};
}

QByteArray zeqRinexHeader::wavelengthLine() const {
  return "     1     1                                                WAVELENGTH FACT L1/2";
}

QByteArray zeqRinexHeader::firstObservationLine() const {
  const QDate d = firstEpoch.date();
  const QTime t = firstEpoch.time();
  // The milliseconds supply the first three of seven decimals, so 5 s and 250 ms give
  // "05.2500000".
  const QByteArray content = cFormat("  %04d    %02d    %02d    %02d    %02d   %02d.%03d0000     GPS",
                                     d.year(), d.month(), d.day(), t.hour(), t.minute(),
                                     t.second(), t.msec());
  return line(content, "TIME OF FIRST OBS");
}

QByteArray zeqRinexHeader::sourceComment() const {
  return line(format + ' ' + sourceHostAndPath.toLatin1(), "COMMENT");
}

QList<QByteArray> zeqRinexHeader::defaultHeader() const {
  QList<QByteArray> out;
  out << versionLine() << programLine();
  out << pad(markerName, 60) + "MARKER NAME";
  if (rinexVersion == 3) out << line("unknown", "MARKER TYPE      ");
  out << line("unknown             unknown", "OBSERVER / AGENCY");
  out << line(pad("unknown", 20) + pad("unknown", 20) + pad("unknown", 20), "REC # / TYPE / VERS");
  out << line(pad("unknown", 20) + pad("unknown", 20), "ANT # / TYPE");
  out << line(cFormat("%14.4f%14.4f%14.4f", approxPosition[0], approxPosition[1],
                      approxPosition[2]),
              "APPROX POSITION XYZ");
  out << line(cFormat("%14.4f%14.4f%14.4f", 0.0, 0.0, 0.0), "ANTENNA: DELTA H/E/N");
  if (rinexVersion != 3) out << wavelengthLine();
  out << typesLines();
  out << firstObservationLine() << sourceComment();
  if (nmea == "yes") out << line("NMEA LAT=" + latitude + " LONG=" + longitude, "COMMENT");
  out << line("", "END OF HEADER");
  return out;
}

QList<QByteArray> zeqRinexHeader::skeletonHeader(const QStringList& skeleton) const {
  // The station lines of the skeleton keep their order; the writer's own
  // lines take their fixed places around them.
  QList<QByteArray> out;
  out << versionLine() << programLine();
  for (const QString& s : skeleton) {
    // This also removes a wavelength line from the skeleton when version 3 is written, which gets
    // none in its place.
    if (isWriterOwned(s)) continue;
    out << s.toLatin1();
    if (rinexVersion == 3 && s.contains(QLatin1String("MARKER NAME"))) {
      out << "GEODETIC                                                    MARKER TYPE";
    }
  }
  if (rinexVersion != 3) out << wavelengthLine();
  out << typesLines();
  out << firstObservationLine() << sourceComment();
  out << line("", "END OF HEADER");
  return out;
}
