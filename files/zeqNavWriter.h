#ifndef ZEQ_NAVWRITER_H
#define ZEQ_NAVWRITER_H

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <array>
#include <functional>
#include <optional>

#include "core/glonassephemeris.h"
#include "core/gpsephemeris.h"
#include "core/zeqOutputFile.h"

// RINEX navigation files of the broadcast ephemeris: version 2.11 (a GPS and
// a GLONASS file) or 3.00 (one mixed file), named "BRDC" + day of year +
// interval suffix, rotated when the current GPS time enters a new period.
// Per satellite the newest record of the current period is kept, and a record
// reaches the file only when it is newer than the kept one.
class zeqNavWriter {
 public:
  // The lines of one record: version 2 and version 3 first lines and the
  // orbit lines shared by both.
  struct RecordText {
    QByteArray firstV2;
    QByteArray firstV3;
    QByteArray rest;
    QByteArray v3() const { return firstV3 + rest; }
  };

  static constexpr int kGpsSatellites = 32;
  static constexpr int kGlonassSlots = 24;

  static RecordText formatGps(const gpsephemeris& eph);
  static RecordText formatGlonass(const glonassephemeris& eph);
  // Accuracy in metres of a URA index, rounded up to one decimal.
  static double uraMetres(int uraIndex);
  // fileType 'M' (version 3 mixed), 'N' (version 2 GPS) or 'G' (version 2
  // GLONASS).
  static QByteArray header(char fileType, const QString& programField, const QString& userField,
                           const QDateTime& gpsNow);
  // letter 'P', 'N' or 'G'; directory already ends with a separator.
  static QString fileName(const QString& directory, const QDateTime& gpsNow,
                          const QString& interval, char letter);

  // version 2 or 3; directory is the setting ephPath (expanded here): empty
  // writes no file, nor does one that names an unset variable (said once).
  zeqNavWriter(int version, const QString& directory, const QString& programField,
               const QString& userField, std::function<void(const QByteArray&)> log);
  ~zeqNavWriter();
  zeqNavWriter(const zeqNavWriter&) = delete;
  zeqNavWriter& operator=(const zeqNavWriter&) = delete;

  // Opens the files of the current GPS time's period when it differs from
  // the open one; with append and an existing file it is continued without
  // a header.
  void rotate(const QString& interval, bool append);

  // Return the version 3 text of the record for the port (forPort; else
  // nothing, and nothing is formatted that no file takes).
  QByteArray addGps(const gpsephemeris& eph, bool forPort = true);
  QByteArray addGlonass(const glonassephemeris& eph, bool forPort = true);

  int version() const { return navVersion; }
  const QString& currentFileName() const { return navFileName; }

 private:
  void openFile(zeqOutputFile& file, const QString& name, bool append, char fileType);
  void write(zeqOutputFile& file, const RecordText& text);

  const int navVersion;
  QString unsetVariable;  // ephPath names it: no file is written
  QString navPath;        // set after unsetVariable, from the same expansion
  const QString programNameField;
  const QString userName;
  QString navFileName;
  zeqOutputFile navFileGPS;
  zeqOutputFile navFileGlonass;  // version 2 only
  std::array<std::optional<gpsephemeris>, kGpsSatellites> gpsEph;
  std::array<std::optional<glonassephemeris>, kGlonassSlots> glonassEph;
};

#endif
