/*
 * Reads a RINEX 2.11 or 3.00 observation file by fixed columns and collects departures from the
 * format as messages, going on after most of them. read() splits the file into lines and gives
 * them to a Reader, whose header() must come first: the version and the type lists it stores
 * decide how the epochs are read. The epoch methods take a line index and return that of the next
 * unread line, while the time of the previous epoch is passed along to check the order. check()
 * keeps just the messages of read().
 */
#include "support/RinexChecker.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <cmath>

namespace {

// Labels accepted in a version 2 header; any other is reported.
const QStringList kLabels2 = {
    "RINEX VERSION / TYPE", "PGM / RUN BY / DATE", "COMMENT", "MARKER NAME", "MARKER NUMBER",
    "OBSERVER / AGENCY", "REC # / TYPE / VERS", "ANT # / TYPE", "APPROX POSITION XYZ",
    "ANTENNA: DELTA H/E/N", "WAVELENGTH FACT L1/2", "# / TYPES OF OBSERV", "INTERVAL",
    "TIME OF FIRST OBS", "TIME OF LAST OBS", "RCV CLOCK OFFS APPL", "LEAP SECONDS",
    "# OF SATELLITES", "PRN / # OF OBS", "END OF HEADER"};
// A subset of the labels above; header() reports those it has not met by the end of the header.
const QStringList kMandatory2 = {
    "RINEX VERSION / TYPE", "PGM / RUN BY / DATE", "MARKER NAME", "OBSERVER / AGENCY",
    "REC # / TYPE / VERS", "ANT # / TYPE", "APPROX POSITION XYZ", "ANTENNA: DELTA H/E/N",
    "WAVELENGTH FACT L1/2", "# / TYPES OF OBSERV", "TIME OF FIRST OBS", "END OF HEADER"};
const QStringList kLabels3 = {
    "RINEX VERSION / TYPE", "PGM / RUN BY / DATE", "COMMENT", "MARKER NAME", "MARKER NUMBER",
    "MARKER TYPE", "OBSERVER / AGENCY", "REC # / TYPE / VERS", "ANT # / TYPE",
    "APPROX POSITION XYZ", "ANTENNA: DELTA H/E/N", "ANTENNA: DELTA X/Y/Z",
    "ANTENNA: PHASECENTER", "ANTENNA: B.SIGHT XYZ", "ANTENNA: ZERODIR AZI",
    "ANTENNA: ZERODIR XYZ", "CENTER OF MASS: XYZ", "SYS / # / OBS TYPES", "SIGNAL STRENGTH UNIT",
    "INTERVAL", "TIME OF FIRST OBS", "TIME OF LAST OBS", "RCV CLOCK OFFS APPL",
    "SYS / DCBS APPLIED", "SYS / PCVS APPLIED", "SYS / SCALE FACTOR", "LEAP SECONDS",
    "# OF SATELLITES", "PRN / # OF OBS", "END OF HEADER"};
// Unlike version 2, this asks for a marker type and a type list per system, and for no wavelength
// factors.
const QStringList kMandatory3 = {
    "RINEX VERSION / TYPE", "PGM / RUN BY / DATE", "MARKER NAME", "MARKER TYPE",
    "OBSERVER / AGENCY", "REC # / TYPE / VERS", "ANT # / TYPE", "APPROX POSITION XYZ",
    "ANTENNA: DELTA H/E/N", "SYS / # / OBS TYPES", "TIME OF FIRST OBS", "END OF HEADER"};

// Columns count from 1 and both ends belong to the field, as in the format's tables: col(l, 61,
// 80) is mid(60, 20). A short line is padded with blanks, so the result has the full width and
// callers may index into it.
QString col(const QByteArray& line, int first, int last) {
  return QString::fromLatin1(line.mid(first - 1, last - first + 1))
      .leftJustified(last - first + 1, QLatin1Char(' '));
}

// Numbers must be right-justified: blanks may precede the digits but not follow them, and a blank
// field does not pass.
bool isInt(const QString& f) {
  static const QRegularExpression re(QStringLiteral("^ *-?\\d+$"));
  return re.match(f).hasMatch();
}
// Digits before the point are optional, so both "0.123" and ".123" pass with three decimals. The
// width is fixed by the columns the caller cut out. The pattern depends on decimals and so cannot
// be static like the one above.
bool isFixed(const QString& f, int decimals) {
  const QRegularExpression re(QStringLiteral("^ *-?\\d*\\.\\d{%1}$").arg(decimals));
  return re.match(f).hasMatch();
}
bool isBlank(const QString& f) { return f.trimmed().isEmpty(); }

// Fills a Result owned by the caller, which must outlive the Reader.
class Reader {
 public:
  explicit Reader(RinexChecker::Result& r) : res(r) {}

  void fail(int lineNo, const QString& what) {
    res.errors << QStringLiteral("line %1: %2").arg(lineNo).arg(what);
  }

  void run(const QList<QByteArray>& lines) {
    int i = header(lines);
    // Without a usable header the epochs cannot be interpreted, so none are read.
    if (i < 0) return;
    QDateTime previous;
    while (i < lines.size()) {
      const QByteArray& l = lines[i];
      // One blank line at the very end is let pass; elsewhere it goes to the epoch reader, which
      // reports its syntax.
      if (l.trimmed().isEmpty() && i == lines.size() - 1) break;
      // Both readers move on by at least one line, even after an error, so the loop ends.
      i = v3 ? epoch3(lines, i, previous) : epoch2(lines, i, previous);
    }
  }

 private:
  RinexChecker::Result& res;
  bool v3 = false;

  int header(const QList<QByteArray>& lines) {
    QSet<QString> seen;
    int i = 0;
    bool ended = false;
    // The system whose type list is being read, kept across lines for the continuations.
    QChar typesSys;
    int typesExpected = 0;
    for (; i < lines.size(); ++i) {
      const QByteArray& l = lines[i];
      const int n = i + 1;
      res.header << l;
      if (l.size() > 80) fail(n, QStringLiteral("header line longer than 80 columns"));
      const QString label = col(l, 61, 80).trimmed();
      res.headerLabels << label;
      if (i == 0) {
        if (label != QLatin1String("RINEX VERSION / TYPE")) {
          fail(n, QStringLiteral("first line is not RINEX VERSION / TYPE"));
          return -1;
        }
        res.versionText = col(l, 1, 9).trimmed();
        // Set before the label checks below, which depend on it. A version such as 3.02 is
        // reported but still read by the version 3 rules.
        v3 = res.versionText.startsWith(QLatin1Char('3'));
        if (res.versionText != QLatin1String("2.11") && res.versionText != QLatin1String("3.00"))
          fail(n, QStringLiteral("version %1").arg(res.versionText));
        if (!isFixed(col(l, 1, 9), 2)) fail(n, QStringLiteral("version not F9.2"));
        if (col(l, 21, 21) != QLatin1String("O")) fail(n, QStringLiteral("file type not O"));
        // M is a mixed file, and a blank stands for GPS.
        if (!QStringLiteral("GRSEM ").contains(col(l, 41, 41)))
          fail(n, QStringLiteral("satellite system %1").arg(col(l, 41, 41)));
      }
      const QStringList& known = v3 ? kLabels3 : kLabels2;
      if (!known.contains(label)) fail(n, QStringLiteral("unknown header label '%1'").arg(label));
      seen.insert(label);
      if (label == QLatin1String("# / TYPES OF OBSERV")) {
        const QString count = col(l, 1, 6);
        // Continuation lines leave the count blank, so the one from the first line stays in force.
        if (!isBlank(count)) {
          if (!isInt(count)) fail(n, QStringLiteral("type count not I6"));
          typesExpected = count.toInt();
        }
        // Nine fields of six columns: k = 0 is columns 7 to 12, k = 8 is 55 to 60.
        for (int k = 0; k < 9; ++k) {
          const QString t = col(l, 7 + 6 * k, 12 + 6 * k);
          if (isBlank(t)) continue;
          if (!t.startsWith(QLatin1String("    ")))
            fail(n, QStringLiteral("observation type not 4X,A2"));
          // Version 2 has one list for all systems, kept under a blank as key; typesOf()
          // recognizes the version by that key.
          res.types[QLatin1Char(' ')] << t.trimmed();
        }
        if (!isBlank(col(l, 7 + 54, 60))) fail(n, QStringLiteral("text after the ninth type"));
        if (res.types.value(QLatin1Char(' ')).size() > typesExpected)
          fail(n, QStringLiteral("more types than counted"));
      } else if (label == QLatin1String("SYS / # / OBS TYPES")) {
        const QString sys = col(l, 1, 1);
        // A blank in column 1 continues the list of the system named before.
        if (sys != QLatin1String(" ")) {
          typesSys = sys[0];
          if (!QStringLiteral("GRSE").contains(typesSys))
            fail(n, QStringLiteral("system %1").arg(sys));
          if (!isInt(col(l, 4, 6))) fail(n, QStringLiteral("type count not I3 at 4-6"));
          typesExpected = col(l, 4, 6).toInt();
          if (res.types.contains(typesSys)) fail(n, QStringLiteral("system declared twice"));
          // The access alone creates an empty list, so that a second declaration is noticed even
          // if this one lists no types.
          res.types[typesSys];
        } else if (typesSys.isNull()) {
          fail(n, QStringLiteral("continuation without system"));
        }
        if (!isBlank(col(l, 2, 3))) fail(n, QStringLiteral("columns 2-3 not blank"));
        // Thirteen fields of a blank and three characters: k = 0 has its gap in column 7 and its
        // type in 8 to 10, k = 12 in 55 and 56 to 58.
        for (int k = 0; k < 13; ++k) {
          const QString gap = col(l, 7 + 4 * k, 7 + 4 * k);
          const QString t = col(l, 8 + 4 * k, 10 + 4 * k);
          if (isBlank(t)) continue;
          // Kind, band and tracking attribute, as in C1C; a type without the attribute is
          // reported.
          static const QRegularExpression re(QStringLiteral("^[CLDS][1-9][A-Z]$"));
          if (gap != QLatin1String(" ") || !re.match(t).hasMatch())
            fail(n, QStringLiteral("observation type '%1' not 1X,A3").arg(t));
          res.types[typesSys] << t;
        }
        if (res.types.value(typesSys).size() > typesExpected)
          fail(n, QStringLiteral("more types than counted"));
      } else if (label == QLatin1String("TIME OF FIRST OBS")) {
        // Year, month, day, hour and minute, in columns 1 to 30.
        for (int k = 0; k < 5; ++k) {
          if (!isInt(col(l, 1 + 6 * k, 6 + 6 * k)))
            fail(n, QStringLiteral("time field %1 not I6").arg(k + 1));
        }
        if (!isFixed(col(l, 31, 43), 7)) fail(n, QStringLiteral("seconds not F13.7"));
        const QString sys = col(l, 49, 51);
        if (sys != QLatin1String("GPS") && sys != QLatin1String("GLO") && !isBlank(sys))
          fail(n, QStringLiteral("time system '%1'").arg(sys));
        const double s = col(l, 31, 43).toDouble();
        // The seconds are added as rounded milliseconds rather than put into the QTime, so that
        // 59.9999999 carries into the next minute instead of making an invalid time.
        res.firstObs = QDateTime(QDate(col(l, 1, 6).toInt(), col(l, 7, 12).toInt(),
                                       col(l, 13, 18).toInt()),
                                 QTime(col(l, 19, 24).toInt(), col(l, 25, 30).toInt()), Qt::UTC)
                           .addMSecs(std::llround(s * 1000));
        if (!res.firstObs.isValid()) fail(n, QStringLiteral("invalid first-observation time"));
      } else if (label == QLatin1String("APPROX POSITION XYZ") ||
                 label == QLatin1String("ANTENNA: DELTA H/E/N")) {
        for (int k = 0; k < 3; ++k) {
          if (!isFixed(col(l, 1 + 14 * k, 14 + 14 * k), 4))
            fail(n, QStringLiteral("%1 field %2 not F14.4").arg(label).arg(k + 1));
        }
      } else if (label == QLatin1String("WAVELENGTH FACT L1/2")) {
        if (!isInt(col(l, 1, 6)) || !isInt(col(l, 7, 12)))
          fail(n, QStringLiteral("wavelength factors not 2I6"));
      } else if (label == QLatin1String("END OF HEADER")) {
        if (!isBlank(col(l, 1, 60))) fail(n, QStringLiteral("END OF HEADER with content"));
        ended = true;
        // Steps past this line because the break skips the loop's increment; i is then both the
        // number of header lines and the index of the first epoch line.
        ++i;
        break;
      }
    }
    res.headerLines = i;
    if (!ended) {
      fail(i, QStringLiteral("no END OF HEADER"));
      return -1;
    }
    for (const QString& m : v3 ? kMandatory3 : kMandatory2) {
      if (!seen.contains(m)) fail(0, QStringLiteral("mandatory header record %1 missing").arg(m));
    }
    // A list may span several lines, so one that is too short shows only here, after the whole
    // header.
    if (!v3 && res.types.value(QLatin1Char(' ')).size() != typesExpected)
      fail(0, QStringLiteral("type count does not match the types"));
    if (res.types.isEmpty()) fail(0, QStringLiteral("no observation types"));
    return i;
  }

  // An equal time is an error as well. The new time is kept even after an error, so a single jump
  // back is reported once and later epochs are compared with the new time. After an invalid time
  // the next epoch is not compared.
  void ascending(int n, const QDateTime& t, QDateTime& previous) {
    if (previous.isValid() && t <= previous)
      fail(n, QStringLiteral("epoch %1 not after %2")
                  .arg(t.toString(Qt::ISODateWithMs), previous.toString(Qt::ISODateWithMs)));
    previous = t;
  }

  // Fields of 16 columns: F14.3, LLI, SSI.
  void fields(int n, const QByteArray& l, int start, int count, RinexChecker::Observation& o) {
    for (int k = 0; k < count; ++k) {
      // With start 4, as in version 3, the second field has its value in columns 20 to 33, the
      // lock flag in 34 and the strength in 35.
      const int c = start + 16 * k;
      const QString v = col(l, c, c + 13);
      const QString lli = col(l, c + 14, c + 14);
      const QString ssi = col(l, c + 15, c + 15);
      // A blank value is a missing observation and no error. It is stored as 0.0 with present
      // false, which tells it from a written 0.000.
      const bool blank = isBlank(v);
      if (!blank && !isFixed(v, 3)) fail(n, QStringLiteral("value '%1' not F14.3").arg(v));
      if (!QStringLiteral(" 01234567").contains(lli))
        fail(n, QStringLiteral("loss-of-lock flag '%1'").arg(lli));
      // The format allows 0 for "unknown"; this program writes a blank.
      if (!QStringLiteral(" 123456789").contains(ssi))
        fail(n, QStringLiteral("signal-strength digit '%1'").arg(ssi));
      // The four lists grow together, so one index means the same observation type in all of them,
      // in the order of the header's list.
      o.values << (blank ? 0.0 : v.toDouble());
      o.present << !blank;
      o.lli << lli.at(0).toLatin1();
      o.ssi << ssi.at(0).toLatin1();
    }
  }

  // Skips the count lines that follow an event, checking just their length, and returns the index
  // after them.
  int specialRecords(const QList<QByteArray>& lines, int i, int count) {
    for (int k = 0; k < count; ++k, ++i) {
      if (i >= lines.size()) {
        fail(i, QStringLiteral("special records missing"));
        return i;
      }
      if (lines[i].size() > 80) fail(i + 1, QStringLiteral("special record longer than 80"));
    }
    return i;
  }

  int epoch2(const QList<QByteArray>& lines, int i, QDateTime& previous) {
    const QByteArray& l = lines[i];
    const int n = i + 1;
    // Covers columns 1 to 32 and is left open at the end, where the satellite list follows.
    static const QRegularExpression re(QStringLiteral(
        "^ [ \\d]\\d [ \\d]\\d [ \\d]\\d [ \\d]\\d [ \\d]\\d [ \\d]\\d\\.\\d{7}  [0-6][ \\d]{2}\\d"));
    if (!re.match(QString::fromLatin1(l)).hasMatch()) {
      fail(n, QStringLiteral("epoch line syntax: '%1'").arg(QString::fromLatin1(l)));
      // Only this line is skipped, as its satellite count cannot be relied on; the epoch's
      // remaining lines are then tried as epoch lines themselves.
      return i + 1;
    }
    if (l.size() > 80) fail(n, QStringLiteral("epoch line longer than 80"));
    const int flag = col(l, 29, 29).toInt();
    const int count = col(l, 30, 32).toInt();
    // From flag 2 on, the count gives the number of lines that follow, not of satellites.
    if (flag >= 2) return specialRecords(lines, i + 1, count);
    RinexChecker::Epoch e;
    int year = col(l, 2, 3).toInt();
    // Two-digit years split at 80: 79 becomes 2079 and 80 becomes 1980.
    year += year < 80 ? 2000 : 1900;
    // Kept as written besides the time, which is rounded to milliseconds.
    e.seconds = col(l, 16, 26).toDouble();
    e.time = QDateTime(QDate(year, col(l, 5, 6).toInt(), col(l, 8, 9).toInt()),
                       QTime(col(l, 11, 12).toInt(), col(l, 14, 15).toInt()), Qt::UTC)
                 .addMSecs(std::llround(e.seconds * 1000));
    e.flag = flag;
    if (!e.time.isValid()) fail(n, QStringLiteral("invalid epoch time"));
    ascending(n, e.time, previous);
    // Satellite list, twelve a line, continuation lines blank in 1-32.
    QStringList sats;
    // Rounded up, so 13 satellites take two lines. An epoch with none still has its own line,
    // which the loop below must step over.
    const int satLines = std::max(1, (count + 11) / 12);
    for (int j = 0; j < satLines; ++j, ++i) {
      if (i >= lines.size()) {
        fail(i, QStringLiteral("continuation line missing"));
        return i;
      }
      const QByteArray& sl = lines[i];
      if (j > 0 && !isBlank(col(sl, 1, 32)))
        fail(i + 1, QStringLiteral("continuation not blank in 1-32"));
      if (sl.size() > 80) fail(i + 1, QStringLiteral("line longer than 80"));
      // What is left for this line: of 13 satellites, 12 on the first and 1 on the second.
      const int m = std::min(12, count - 12 * j);
      for (int k = 0; k < m; ++k) {
        const QString sv = col(sl, 33 + 3 * k, 35 + 3 * k);
        static const QRegularExpression sre(QStringLiteral("^[GRSEM ][ \\d]\\d$"));
        if (!sre.match(sv).hasMatch()) fail(i + 1, QStringLiteral("satellite '%1'").arg(sv));
        QString id = sv;
        // Brings the allowed spellings into one form, "  5" and "G 5" both to G05, so that the
        // search for duplicates and typesOf() work on full names.
        if (id[0] == QLatin1Char(' ')) id[0] = QLatin1Char('G');
        if (id[1] == QLatin1Char(' ')) id[1] = QLatin1Char('0');
        if (sats.contains(id)) fail(i + 1, QStringLiteral("satellite %1 twice").arg(id));
        sats << id;
      }
      const QString rest = col(sl, 33 + 3 * m, 80);
      // Twelve satellites end at column 68, and the first line may then carry a receiver clock
      // offset with nine decimals in 69 to 80.
      const bool clock = j == 0 && m == 12 && isFixed(col(sl, 69, 80), 9);
      if (!isBlank(rest) && !clock) fail(i + 1, QStringLiteral("text after the satellite list"));
    }
    const int ntypes = res.types.value(QLatin1Char(' ')).size();
    // Five values a line, rounded up: six types take two lines per satellite.
    const int perSat = (ntypes + 4) / 5;
    // The records carry no satellite name; their order is that of the list.
    for (const QString& sat : sats) {
      RinexChecker::Observation o;
      o.satellite = sat;
      for (int k = 0; k < perSat; ++k, ++i) {
        if (i >= lines.size()) {
          fail(i, QStringLiteral("record lines missing"));
          return i;
        }
        const QByteArray& r = lines[i];
        // The last line holds the remainder, one value for six types. It may be shorter than that,
        // because col() supplies dropped trailing blanks, but not longer.
        const int inLine = std::min(5, ntypes - 5 * k);
        if (r.size() > 16 * inLine) fail(i + 1, QStringLiteral("record line too long"));
        fields(i + 1, r, 1, inLine, o);
      }
      e.observations << o;
    }
    // Reached only when all lines were there; an epoch cut off by the end of the file leaves an
    // error but no entry.
    res.epochs << e;
    return i;
  }

  int epoch3(const QList<QByteArray>& lines, int i, QDateTime& previous) {
    const QByteArray& l = lines[i];
    const int n = i + 1;
    // The optional group at the end is the receiver clock offset with twelve decimals, after at
    // least six blanks.
    static const QRegularExpression re(QStringLiteral(
        "^> \\d{4} \\d\\d \\d\\d \\d\\d \\d\\d [ \\d]\\d\\.\\d{7}  [0-6][ \\d]{2}\\d( {6} *-?\\d+\\.\\d{12})?$"));
    // Trailing blanks (written by some converters) are allowed.
    const QString trimmed =
        QString::fromLatin1(l).remove(QRegularExpression(QStringLiteral(" +$")));
    // An event without time: flags 2 to 5 may leave the epoch fields blank.
    static const QRegularExpression event(QStringLiteral("^> {30}[2-5][ \\d]{2}\\d$"));
    // Tested before the normal pattern, which demands a date and would report such a line.
    if (event.match(trimmed).hasMatch()) return specialRecords(lines, i + 1, col(l, 33, 35).toInt());
    if (!re.match(trimmed).hasMatch()) {
      fail(n, QStringLiteral("epoch line syntax: '%1'").arg(QString::fromLatin1(l)));
      return i + 1;
    }
    const int flag = col(l, 32, 32).toInt();
    const int count = col(l, 33, 35).toInt();
    if (flag >= 2) return specialRecords(lines, i + 1, count);
    RinexChecker::Epoch e;
    e.seconds = col(l, 19, 29).toDouble();
    e.time = QDateTime(QDate(col(l, 3, 6).toInt(), col(l, 8, 9).toInt(), col(l, 11, 12).toInt()),
                       QTime(col(l, 14, 15).toInt(), col(l, 17, 18).toInt()), Qt::UTC)
                 .addMSecs(std::llround(e.seconds * 1000));
    e.flag = flag;
    if (!e.time.isValid()) fail(n, QStringLiteral("invalid epoch time"));
    ascending(n, e.time, previous);
    ++i;
    QSet<QString> sats;
    // In version 3 a satellite has one line of any length, beginning with its name.
    for (int k = 0; k < count; ++k, ++i) {
      if (i >= lines.size()) {
        fail(i, QStringLiteral("records missing"));
        return i;
      }
      const QByteArray& r = lines[i];
      RinexChecker::Observation o;
      o.satellite = col(r, 1, 3);
      static const QRegularExpression sre(QStringLiteral("^[GRSE]\\d\\d$"));
      // Both digits are required here, G05 and not "G 5".
      if (!sre.match(o.satellite).hasMatch()) {
        fail(i + 1, QStringLiteral("satellite '%1'").arg(o.satellite));
        // The record is left out of the epoch, but the loop still steps past its line and stays
        // aligned with the count.
        continue;
      }
      if (sats.contains(o.satellite)) fail(i + 1, QStringLiteral("satellite twice"));
      sats.insert(o.satellite);
      const QChar sys = o.satellite[0];
      if (!res.types.contains(sys)) fail(i + 1, QStringLiteral("system %1 not declared").arg(sys));
      // An undeclared system gives zero types, so a record with anything after the name is
      // reported as too long too.
      const int ntypes = res.types.value(sys).size();
      if (r.size() > 3 + 16 * ntypes) fail(i + 1, QStringLiteral("record longer than its types"));
      fields(i + 1, r, 4, ntypes, o);
      e.observations << o;
    }
    res.epochs << e;
    return i;
  }
};

}  // namespace

// The name must not be empty in version 3, where its first letter selects the list.
QStringList RinexChecker::Result::typesOf(const QString& satellite) const {
  if (types.contains(QLatin1Char(' '))) return types.value(QLatin1Char(' '));
  return types.value(satellite.at(0));
}

// Relies on fields() having stored the values in the order of typesOf(). A type that is not listed
// gives 0.0, just like a blank value; where the difference matters, look at present.
double RinexChecker::Result::value(const Observation& o, const QString& type) const {
  const int k = typesOf(o.satellite).indexOf(type);
  return k >= 0 && k < o.values.size() ? o.values[k] : 0.0;
}

RinexChecker::Result RinexChecker::read(const QString& path) {
  Result res;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    res.errors << QStringLiteral("cannot open");
    return res;
  }
  const QByteArray all = f.readAll();
  // Reported once for the whole file; the characters stay in the lines and may cause further
  // messages.
  if (all.contains('\r')) res.errors << QStringLiteral("carriage return in file");
  if (!all.isEmpty() && !all.endsWith('\n')) res.errors << QStringLiteral("last line without end");
  QList<QByteArray> lines = all.split('\n');
  // The split leaves an empty piece after the final line end, which is not a line. An empty file
  // ends up with no lines at all, and header() then reports the missing END OF HEADER.
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  Reader(res).run(lines);
  return res;
}

// An empty list means that read() had nothing to report. The path goes before each message so that
// results of several files can be joined.
QStringList RinexChecker::check(const QString& path) {
  QStringList out;
  for (const QString& e : read(path).errors) out << path + QStringLiteral(": ") + e;
  return out;
}
