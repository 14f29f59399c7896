/*
 * Tests zeqNavWriter in two ways: its static functions for records, headers and file names are
 * compared with literal text, and whole writers are run on temporary directories and their files
 * read back. The expected file contents are built with those same static functions, so a wrong
 * format shows up in the literal comparisons and a wrong choice of file or record in the others.
 * In the writer tests the offline clock is set first, rotate() then selects the file for that
 * time, and records are added after that.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "core/gpsTime.h"
#include "files/zeqNavWriter.h"
#include "support/navRecords.h"

namespace {
QByteArray blanks(int n) { return QByteArray(n, ' '); }

// Both names are padded to 20 characters, because the header takes them as they are and its labels
// must start at column 61.
const QString kProgram = QStringLiteral("ZEQ 1.6             ");
const QString kUser = QStringLiteral("tester              ");

QByteArray readAll(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return QByteArray();
  return f.readAll();
}

// The time is labelled UTC whatever scale it is meant in, so that no local time zone or summer
// time can shift it.
QDateTime gps(int y, int mo, int d, int h, int mi, int s) {
  return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

// The first line of each record held in a file's text.
QList<QByteArray> recordStarts(const QByteArray& text) {
  // Works for version 3 text only, where a record starts with its system letter. Orbit lines begin
  // with blanks, and the header lines here with a blank or a Z, so neither is taken for a record.
  QList<QByteArray> out;
  for (const QByteArray& line : text.split('\n')) {
    if (line.startsWith('G') || line.startsWith('R')) out << line.left(3);
  }
  return out;
}

// messages is declared before nav, so it exists before the writer that reports into it and
// outlives it. The callback holds the address of this object, which therefore must not be copied
// or moved.
struct Writer {
  QStringList messages;
  zeqNavWriter nav;
  Writer(int version, const QString& dir)
      : nav(version, dir, kProgram, kUser,
            [this](const QByteArray& m) { messages << QString::fromLatin1(m); }) {}
};
}  // namespace

class TestNavWriter : public QObject {
  Q_OBJECT
 private slots:
  void recordLines_data();
  void recordLines();
  void lineLengths();
  void gpsFlagsAndAccuracy_data();
  void gpsFlagsAndAccuracy();
  void glonassFrameTime_data();
  void glonassFrameTime();
  void headers_data();
  void headers();
  void fileNames_data();
  void fileNames();
  void rotationAcrossHour();
  void versionTwoSeparatesSystems();
  void filesWithoutPort_data();
  void filesWithoutPort();
  void appendOrNew_data();
  void appendOrNew();
  void newerGpsRecord_data();
  void newerGpsRecord();
  void newerGlonassRecord_data();
  void newerGlonassRecord();
  void outOfTableRecordsReachOnlyThePort_data();
  void outOfTableRecordsReachOnlyThePort();
  void unopenableFileIsSaidOnce();
  void noDirectoryNoFile();
};

void TestNavWriter::recordLines_data() {
  QTest::addColumn<QByteArray>("got");
  QTest::addColumn<QByteArray>("expected");
  const zeqNavWriter::RecordText g = zeqNavWriter::formatGps(sampleGpsRecord());
  const zeqNavWriter::RecordText r = zeqNavWriter::formatGlonass(sampleGlonassRecord());
  // TOC 338400 in week 1891 is three days and 79200 seconds after Sunday 3 April, so 6 April
  // 22:00. The negative zero of the second value keeps its sign.
  QTest::newRow("GPS first v3")
      << g.firstV3
      << QByteArray("G05 2016 04 06 22 00 00 -1.50000000000e-05 -0.00000000000e+00  "
                    "0.00000000000e+00\n");
  QTest::newRow("GPS first v2")
      << g.firstV2
      << QByteArray("05 16 04 06 22 00  0.0 -1.50000000000e-05 -0.00000000000e+00  "
                    "0.00000000000e+00\n");
  // These lines are common to both versions; only the first line of a record differs.
  QTest::newRow("GPS orbits")
      << g.rest
      << QByteArray(
             "     5.30000000000e+01 -5.59375000000e+01  4.92913388964e-09 -8.27295999673e-01\n"
             "    -2.99885869026e-06  5.23930136114e-03  4.26173210144e-06  5.15364042473e+03\n"
             "     3.38400000000e+05  1.15483999252e-07 -1.28278327518e+00  3.16649675369e-08\n"
             "     9.63677984439e-01  2.99062500000e+02  4.51242590899e-01 -8.50499712441e-09\n"
             "    -5.08235455761e-10  2.00000000000e+00  1.89100000000e+03  1.00000000000e+00\n"
             "     2.90000000000e+00  0.00000000000e+00  5.12227416039e-09  5.30000000000e+01\n"
             "     3.33508000000e+05  0.00000000000e+00\n");
  // GLONASS epochs are UTC (GPS - UTC was 17 s).
  QTest::newRow("GLONASS first v3")
      << r.firstV3
      << QByteArray("R01 2016 04 06 20 45 00 -1.44490040839e-04  1.81898940355e-12  "
                    "7.92000000000e+04\n");
  QTest::newRow("GLONASS first v2")
      << r.firstV2
      << QByteArray("01 16 04 06 20 45  0.0 -1.44490040839e-04  1.81898940355e-12  "
                    "7.92000000000e+04\n");
  // The fourth value of each line is, in order, health, frequency number and E.
  QTest::newRow("GLONASS orbits")
      << r.rest
      << QByteArray(
             "    -9.41981201172e+03 -1.95208930969e+00  0.00000000000e+00  1.00000000000e+00\n"
             "     5.95907226562e+03 -2.45958995819e+00 -1.86264514923e-09  1.00000000000e+00\n"
             "     2.29458500977e+04 -1.61350250244e-01 -2.79396772385e-09  3.00000000000e+00\n");
  QTest::newRow("port text is version 3") << g.v3() << g.firstV3 + g.rest;
}

void TestNavWriter::recordLines() {
  QFETCH(QByteArray, got);
  QFETCH(QByteArray, expected);
  QCOMPARE(got, expected);
}

void TestNavWriter::lineLengths() {
  // Negative values with two-digit exponents must keep the columns.
  gpsephemeris e = sampleGpsRecord();
  // A sign, twelve digits, the point and the exponent fill 18 of the 19 columns of a field, so a
  // blank still separates it from the one before.
  e.af0 = -9.99999999999e+99;
  e.M0 = -1e-99;
  e.Crs = -1e99;
  const zeqNavWriter::RecordText g = zeqNavWriter::formatGps(e);
  const zeqNavWriter::RecordText r = zeqNavWriter::formatGlonass(sampleGlonassRecord());
  // Version 3 has 23 characters for satellite and epoch, three fields of 19 and the line end: 23 +
  // 57 + 1 = 81. The epoch of version 2 is one character shorter.
  QCOMPARE(g.firstV3.size(), 81);
  QCOMPARE(g.firstV2.size(), 80);
  QCOMPARE(r.firstV3.size(), 81);
  QCOMPARE(r.firstV2.size(), 80);
  const QList<QByteArray> gLines = g.rest.split('\n');
  QCOMPARE(gLines.size(), 8);  // seven lines and the empty tail
  // An orbit line is three blanks and four fields, 3 + 4 * 19 = 79. The last GPS line has two
  // fields, which makes 41.
  for (int i = 0; i < 6; ++i) QCOMPARE(gLines[i].size(), 79);
  QCOMPARE(gLines[6].size(), 41);
  const QList<QByteArray> rLines = r.rest.split('\n');
  QCOMPARE(rLines.size(), 4);
  for (int i = 0; i < 3; ++i) QCOMPARE(rLines[i].size(), 79);
}

void TestNavWriter::gpsFlagsAndAccuracy_data() {
  QTest::addColumn<int>("flags");
  QTest::addColumn<int>("ura");
  QTest::addColumn<QByteArray>("orbit5tail");
  QTest::addColumn<QByteArray>("accuracy");
  QTest::newRow("no codes, ura 0") << 0 << 0
                                   << QByteArray(" 0.00000000000e+00  1.89100000000e+03  0.00000000000e+00")
                                   << QByteArray(" 2.00000000000e+00");
  // Up to index 6 the accuracy is 2^(1 + N/2) metres, above that 2^(N - 2). Index 1 gives 2.83,
  // written as 2.9, and index 3 gives 5.66, written as 5.7. The rows for 6 and 7, with 16 and 32
  // metres, lie on either side of the change of formula.
  QTest::newRow("P code, ura 1 rounds up") << int(GPSEPHF_L2PCODE) << 1
                                           << QByteArray(" 1.00000000000e+00  1.89100000000e+03  0.00000000000e+00")
                                           << QByteArray(" 2.90000000000e+00");
  // The first of the three values adds 1 for the P code and 2 for the C/A code; the last is the P
  // data flag.
  QTest::newRow("both codes, P data, ura 3")
      << int(GPSEPHF_L2PCODE | GPSEPHF_L2CACODE | GPSEPHF_L2PCODEDATA) << 3
      << QByteArray(" 3.00000000000e+00  1.89100000000e+03  1.00000000000e+00")
      << QByteArray(" 5.70000000000e+00");
  QTest::newRow("ura 6") << 0 << 6 << QByteArray(" 0.00000000000e+00  1.89100000000e+03  0.00000000000e+00")
                         << QByteArray(" 1.60000000000e+01");
  QTest::newRow("ura 7") << 0 << 7 << QByteArray(" 0.00000000000e+00  1.89100000000e+03  0.00000000000e+00")
                         << QByteArray(" 3.20000000000e+01");
  QTest::newRow("ura 15") << 0 << 15 << QByteArray(" 0.00000000000e+00  1.89100000000e+03  0.00000000000e+00")
                          << QByteArray(" 8.19200000000e+03");
}

void TestNavWriter::gpsFlagsAndAccuracy() {
  QFETCH(int, flags);
  QFETCH(int, ura);
  QFETCH(QByteArray, orbit5tail);
  QFETCH(QByteArray, accuracy);
  gpsephemeris e = sampleGpsRecord();
  e.flags = flags;
  e.uraIndex = ura;
  const QList<QByteArray> lines = zeqNavWriter::formatGps(e).rest.split('\n');
  // The fifth orbit line ends with the code sum, the week and the P data flag; its first value is
  // not checked here.
  QVERIFY2(lines[4].endsWith(orbit5tail), lines[4].constData());
  // The first field fills columns 3 to 21 counted from 0. Skipping its leading blank leaves the 18
  // characters compared.
  QCOMPARE(lines[5].mid(4, 18), accuracy);
}

void TestNavWriter::glonassFrameTime_data() {
  QTest::addColumn<int>("tk");
  QTest::addColumn<QByteArray>("frame");
  // tk counts seconds of the Moscow day and the file wants UTC: 3600 - 10800 = -7200, and a day is
  // added to give 79200. The rows for 10800 and 10799 lie on either side of this wrap.
  QTest::newRow("3600 wraps to the previous day") << 3600 << QByteArray(" 7.92000000000e+04");
  QTest::newRow("10800 is midnight UTC") << 10800 << QByteArray(" 0.00000000000e+00");
  QTest::newRow("10799") << 10799 << QByteArray(" 8.63990000000e+04");
  QTest::newRow("86370") << 86370 << QByteArray(" 7.55700000000e+04");
}

void TestNavWriter::glonassFrameTime() {
  QFETCH(int, tk);
  QFETCH(QByteArray, frame);
  glonassephemeris g = sampleGlonassRecord();
  g.tk = tk;
  const zeqNavWriter::RecordText r = zeqNavWriter::formatGlonass(g);
  // The frame time is the third field: 23 characters of satellite and epoch, two fields of 19 and
  // one blank put it at 62, and in version 2 one column earlier.
  QCOMPARE(r.firstV3.mid(62, 18), frame);
  QCOMPARE(r.firstV2.mid(61, 18), frame);
}

void TestNavWriter::headers_data() {
  QTest::addColumn<char>("type");
  QTest::addColumn<QByteArray>("expected");
  const QByteArray end = blanks(60) + "END OF HEADER\n";
  // All header lines have their label after 60 characters. The date therefore fills 20 in both
  // forms: "20160406 203830 UTC " in version 3, and 11 characters with 9 blanks in version 2.
  QTest::newRow("mixed") << 'M'
                         << blanks(5) + "3.00" + blanks(11) + "N: GNSS NAV DATA    M: Mixed" +
                                blanks(12) + "RINEX VERSION / TYPE\n" + kProgram.toLatin1() +
                                kUser.toLatin1() + "20160406 203830 UTC " +
                                "PGM / RUN BY / DATE\n" + end;
  QTest::newRow("GPS") << 'N'
                       << blanks(5) + "2.11" + blanks(11) + "N: GPS NAV DATA" + blanks(25) +
                              "RINEX VERSION / TYPE\n" + kProgram.toLatin1() + kUser.toLatin1() +
                              "06-Apr-2016" + blanks(9) + "PGM / RUN BY / DATE\n" + end;
  QTest::newRow("GLONASS") << 'G'
                           << blanks(5) + "2.11" + blanks(11) + "G: GLONASS NAV DATA" +
                                  blanks(21) + "RINEX VERSION / TYPE\n" + kProgram.toLatin1() +
                                  kUser.toLatin1() + "06-Apr-2016" + blanks(9) +
                                  "PGM / RUN BY / DATE\n" + end;
}

void TestNavWriter::headers() {
  QFETCH(char, type);
  QFETCH(QByteArray, expected);
  // Month names stay English whatever the locale.
  const QLocale previous;
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  const QByteArray got = zeqNavWriter::header(type, kProgram, kUser, gps(2016, 4, 6, 20, 38, 30));
  // The locale is put back before the first check, because a failing check leaves the function at
  // once and later tests would run with the German one.
  QLocale::setDefault(previous);
  QCOMPARE(got, expected);
  const QList<QByteArray> lines = got.split('\n');
  // 60 characters of content and a label of 20. The last line has the 13 letters and blanks of END
  // OF HEADER after its 60 blanks.
  QCOMPARE(lines[0].size(), 80);
  QCOMPARE(lines[2].size(), 73);
}

void TestNavWriter::fileNames_data() {
  QTest::addColumn<QDateTime>("time");
  QTest::addColumn<QString>("interval");
  QTest::addColumn<char>("letter");
  QTest::addColumn<QString>("expected");
  // 1 December is day 336 in the leap year 2008, and 0 stands in place of the hour letter in a
  // daily file.
  QTest::newRow("day, v2") << gps(2008, 12, 1, 10, 37, 0) << "1 day" << 'N' << "/d/BRDC3360.08N";
  // Hour 10 is K, counting from A, and minute 37 falls in the quarter that starts at 30.
  QTest::newRow("15 min, v3") << gps(2008, 12, 1, 10, 37, 0) << "15 min" << 'P'
                              << "/d/BRDC336K30.08P";
  QTest::newRow("hour, GLONASS") << gps(2016, 1, 9, 23, 0, 0) << "1 hour" << 'G'
                                 << "/d/BRDC009X.16G";
}

void TestNavWriter::fileNames() {
  QFETCH(QDateTime, time);
  QFETCH(QString, interval);
  QFETCH(char, letter);
  QFETCH(QString, expected);
  // The directory ends with a slash because the name is joined to it directly.
  QCOMPARE(zeqNavWriter::fileName(QStringLiteral("/d/"), time, interval, letter), expected);
}

void TestNavWriter::rotationAcrossHour() {
  QTemporaryDir dir;
  const QString path = dir.path() + QLatin1Char('/');
  Writer w(3, path);
  setOfflineClock(gps(2008, 12, 1, 10, 59, 59));
  w.nav.rotate(QStringLiteral("1 hour"), false);
  w.nav.addGps(sampleGpsRecord());
  QCOMPARE(w.nav.currentFileName(), path + "BRDC336K.08P");

  // Only two seconds have passed, but the hour has changed from K to L, and rotate() has to notice
  // it by itself.
  setOfflineClock(gps(2008, 12, 1, 11, 0, 1));
  w.nav.rotate(QStringLiteral("1 hour"), false);
  QCOMPARE(w.nav.currentFileName(), path + "BRDC336L.08P");
  // The record kept for the old file does not stop the same one in the new.
  w.nav.addGps(sampleGpsRecord());
  w.nav.addGlonass(sampleGlonassRecord());

  // The writer still exists here, so the records must be in the file soon after they are added and
  // not when the writer is destroyed.
  const QByteArray k = readAll(path + "BRDC336K.08P");
  const QByteArray l = readAll(path + "BRDC336L.08P");
  // The date in each header is the clock time at which that file was begun, so the two headers
  // differ.
  QVERIFY(k.startsWith(zeqNavWriter::header('M', kProgram, kUser, gps(2008, 12, 1, 10, 59, 59))));
  QVERIFY(l.startsWith(zeqNavWriter::header('M', kProgram, kUser, gps(2008, 12, 1, 11, 0, 1))));
  QCOMPARE(recordStarts(k), QList<QByteArray>{"G05"});
  QCOMPARE(recordStarts(l), (QList<QByteArray>{"G05", "R01"}));
  QVERIFY(l.endsWith(zeqNavWriter::formatGps(sampleGpsRecord()).v3() +
                     zeqNavWriter::formatGlonass(sampleGlonassRecord()).v3()));
  QVERIFY(w.messages.isEmpty());
}

void TestNavWriter::versionTwoSeparatesSystems() {
  QTemporaryDir dir;
  const QString path = dir.path() + QLatin1Char('/');
  Writer w(2, path);
  setOfflineClock(gps(2016, 4, 6, 20, 38, 30));
  w.nav.rotate(QStringLiteral("1 day"), false);
  // The port text is version 3 even though this writer's files are version 2, as the last two
  // checks show.
  const QByteArray portG = w.nav.addGps(sampleGpsRecord());
  const QByteArray portR = w.nav.addGlonass(sampleGlonassRecord());
  const zeqNavWriter::RecordText g = zeqNavWriter::formatGps(sampleGpsRecord());
  const zeqNavWriter::RecordText r = zeqNavWriter::formatGlonass(sampleGlonassRecord());
  const QDateTime now = gps(2016, 4, 6, 20, 38, 30);
  QCOMPARE(readAll(path + "BRDC0970.16N"),
           zeqNavWriter::header('N', kProgram, kUser, now) + g.firstV2 + g.rest);
  QCOMPARE(readAll(path + "BRDC0970.16G"),
           zeqNavWriter::header('G', kProgram, kUser, now) + r.firstV2 + r.rest);
  QCOMPARE(portG, g.v3());
  QCOMPARE(portR, r.v3());
}

// Without a port client the text is not returned, and the files get what
// they get with one: every newer record, no older one.
void TestNavWriter::filesWithoutPort_data() {
  QTest::addColumn<int>("version");
  QTest::newRow("v2") << 2;
  QTest::newRow("v3") << 3;
}

void TestNavWriter::filesWithoutPort() {
  QFETCH(int, version);
  QTemporaryDir withPort, withoutPort;
  Writer a(version, withPort.path() + QLatin1Char('/'));
  Writer b(version, withoutPort.path() + QLatin1Char('/'));
  setOfflineClock(gps(2016, 4, 6, 20, 38, 30));
  gpsephemeris older = sampleGpsRecord();
  // Two hours older than the sample added before it, so it must not reach the file. The GLONASS
  // record below is half an hour older for the same purpose.
  older.TOC -= 7200;
  glonassephemeris olderR = sampleGlonassRecord();
  olderR.tb -= 1800;
  for (Writer* w : {&a, &b}) {
    const bool forPort = w == &a;
    w->nav.rotate(QStringLiteral("1 day"), false);
    // The elements of a braced list are evaluated from left to right, so for each system the older
    // record comes after the newer one.
    const QByteArray texts[] = {
        w->nav.addGps(sampleGpsRecord(), forPort), w->nav.addGps(older, forPort),
        w->nav.addGlonass(sampleGlonassRecord(), forPort), w->nav.addGlonass(olderR, forPort)};
    // With a port client even the older records come back as text; without one all four results
    // are empty.
    for (const QByteArray& text : texts) QCOMPARE(text.isEmpty(), !forPort);
  }
  const QStringList files = QDir(withPort.path()).entryList(QDir::Files);
  QCOMPARE(QDir(withoutPort.path()).entryList(QDir::Files), files);
  QVERIFY(!files.isEmpty());
  for (const QString& f : files) {
    const QByteArray text = readAll(withoutPort.path() + QLatin1Char('/') + f);
    QCOMPARE(text, readAll(withPort.path() + QLatin1Char('/') + f));
    // A version 2 file holds the record of one system only, so either of the two is enough. The
    // comparison above covers the rest.
    QVERIFY(text.contains(zeqNavWriter::formatGps(sampleGpsRecord()).rest) ||
            text.contains(zeqNavWriter::formatGlonass(sampleGlonassRecord()).rest));
  }
}

void TestNavWriter::appendOrNew_data() {
  QTest::addColumn<bool>("append");
  QTest::addColumn<bool>("existing");
  QTest::addColumn<bool>("keepsOld");
  QTest::addColumn<bool>("header");
  // A file that is continued must not get a second header in its middle; one that is new or
  // emptied needs it first.
  QTest::newRow("append to existing file") << true << true << true << false;
  QTest::newRow("append setting, no file yet") << true << false << false << true;
  QTest::newRow("no append: existing file emptied") << false << true << false << true;
}

void TestNavWriter::appendOrNew() {
  QFETCH(bool, append);
  QFETCH(bool, existing);
  QFETCH(bool, keepsOld);
  QFETCH(bool, header);
  QTemporaryDir dir;
  const QString path = dir.path() + QLatin1Char('/');
  const QString name = path + "BRDC0970.16P";
  const QByteArray old = "old content\n";
  // The block closes the file, and so writes out the old content, before the writer opens it.
  if (existing) {
    QFile f(name);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(old);
  }
  const QDateTime now = gps(2016, 4, 6, 20, 38, 30);
  setOfflineClock(now);
  Writer w(3, path);
  w.nav.rotate(QStringLiteral("1 day"), append);
  w.nav.addGps(sampleGpsRecord());
  QByteArray expected = keepsOld ? old : QByteArray();
  if (header) expected += zeqNavWriter::header('M', kProgram, kUser, now);
  expected += zeqNavWriter::formatGps(sampleGpsRecord()).v3();
  QCOMPARE(readAll(name), expected);
}

void TestNavWriter::newerGpsRecord_data() {
  QTest::addColumn<int>("week");
  QTest::addColumn<int>("toc");
  QTest::addColumn<bool>("written");
  // The sample has week 1891 and TOC 338400. The week is compared first and TOC only within the
  // same week, so week 1890 with a larger TOC is older and week 1892 with TOC 0 is newer.
  QTest::newRow("same week and TOC") << 1891 << 338400 << false;
  QTest::newRow("same week, older TOC") << 1891 << 331200 << false;
  QTest::newRow("older week, larger TOC") << 1890 << 345600 << false;
  QTest::newRow("same week, newer TOC") << 1891 << 345600 << true;
  QTest::newRow("newer week, smaller TOC") << 1892 << 0 << true;
}

void TestNavWriter::newerGpsRecord() {
  QFETCH(int, week);
  QFETCH(int, toc);
  QFETCH(bool, written);
  QTemporaryDir dir;
  const QString path = dir.path() + QLatin1Char('/');
  setOfflineClock(gps(2016, 4, 6, 20, 38, 30));
  Writer w(3, path);
  w.nav.rotate(QStringLiteral("1 day"), false);
  w.nav.addGps(sampleGpsRecord());
  gpsephemeris next = sampleGpsRecord();
  next.gpsWeek = week;
  next.TOC = toc;
  // The changed IODE makes the text differ from the first record, so the search in the file cannot
  // find that one by mistake.
  next.IODE = 99;
  // Older or repeated records still go to the port.
  QCOMPARE(w.nav.addGps(next), zeqNavWriter::formatGps(next).v3());
  const QByteArray file = readAll(w.nav.currentFileName());
  QCOMPARE(file.contains(zeqNavWriter::formatGps(next).v3()), written);
  QCOMPARE(recordStarts(file).size(), written ? 2 : 1);
  // What was kept decides about the third.
  gpsephemeris third = next;
  third.IODE = 100;
  w.nav.addGps(third);
  // The third record has the week and TOC of the second. If the second was written, it is now the
  // one kept and the third is a repeat; had the first still been kept, a third record would appear
  // here. If the second was refused, the third is refused for the same reason.
  QCOMPARE(recordStarts(readAll(w.nav.currentFileName())).size(), written ? 2 : 1);
}

void TestNavWriter::newerGlonassRecord_data() {
  QTest::addColumn<int>("gpsTow");
  QTest::addColumn<int>("tb");
  QTest::addColumn<bool>("written");
  QTest::newRow("same tb") << 333510 << 85500 << false;
  // A later time of decoding does not make a record newer when tb is unchanged.
  QTest::newRow("same tb decoded later") << 333600 << 85500 << false;
  QTest::newRow("earlier tb") << 333510 << 83700 << false;
  QTest::newRow("later tb") << 333510 << 86399 << true;
  // Just after midnight Moscow time: the next day's tb is newer.
  QTest::newRow("tb of the next day") << 333510 + 3600 << 900 << true;
}

void TestNavWriter::newerGlonassRecord() {
  QFETCH(int, gpsTow);
  QFETCH(int, tb);
  QFETCH(bool, written);
  QTemporaryDir dir;
  setOfflineClock(gps(2016, 4, 6, 20, 38, 30));
  Writer w(3, dir.path() + QLatin1Char('/'));
  w.nav.rotate(QStringLiteral("1 day"), false);
  w.nav.addGlonass(sampleGlonassRecord());
  glonassephemeris next = sampleGlonassRecord();
  next.gpsTow = gpsTow;
  next.tb = tb;
  // Gives the record a text of its own, so the port check cannot pass with the text of the first
  // one.
  next.E = 7;
  QCOMPARE(w.nav.addGlonass(next), zeqNavWriter::formatGlonass(next).v3());
  const QByteArray file = readAll(w.nav.currentFileName());
  QCOMPARE(recordStarts(file).size(), written ? 2 : 1);
}

void TestNavWriter::outOfTableRecordsReachOnlyThePort_data() {
  QTest::addColumn<bool>("glonass");
  QTest::addColumn<int>("number");
  // The rows lie just outside the tables, which hold GPS numbers 1 to 32 and GLONASS slots 1 to
  // 24, or further off, such as -1 and 120. Their records are still formatted for the port.
  QTest::newRow("GPS 0") << false << 0;
  QTest::newRow("GPS 33") << false << 33;
  QTest::newRow("GPS 120") << false << 120;
  QTest::newRow("GPS -1") << false << -1;
  QTest::newRow("GLONASS 0") << true << 0;
  QTest::newRow("GLONASS 25") << true << 25;
}

void TestNavWriter::outOfTableRecordsReachOnlyThePort() {
  QFETCH(bool, glonass);
  QFETCH(int, number);
  QTemporaryDir dir;
  setOfflineClock(gps(2016, 4, 6, 20, 38, 30));
  Writer w(3, dir.path() + QLatin1Char('/'));
  w.nav.rotate(QStringLiteral("1 day"), false);
  QByteArray port;
  if (glonass) {
    glonassephemeris g = sampleGlonassRecord();
    g.slotNumber = number;
    port = w.nav.addGlonass(g);
    QCOMPARE(port, zeqNavWriter::formatGlonass(g).v3());
  } else {
    gpsephemeris e = sampleGpsRecord();
    e.prn = number;
    port = w.nav.addGps(e);
    QCOMPARE(port, zeqNavWriter::formatGps(e).v3());
  }
  // The file holds the header and nothing after it, so it is begun even when no record for it
  // follows.
  QCOMPARE(readAll(w.nav.currentFileName()),
           zeqNavWriter::header('M', kProgram, kUser, gps(2016, 4, 6, 20, 38, 30)));
}

void TestNavWriter::unopenableFileIsSaidOnce() {
  QTemporaryDir dir;
  const QString missing = dir.path() + QStringLiteral("/no/such/dir/");
  setOfflineClock(gps(2016, 4, 6, 20, 38, 30));
  Writer w(3, missing);
  for (int i = 0; i < 5; ++i) {
    w.nav.rotate(QStringLiteral("1 day"), false);
    gpsephemeris e = sampleGpsRecord();
    // Each record is newer than the one before, so none is passed over as a repeat; that the count
    // stays at one is due to the period being the same.
    e.TOC += 7200 * i;
    QCOMPARE(w.nav.addGps(e), zeqNavWriter::formatGps(e).v3());
  }
  QCOMPARE(w.messages.size(), 1);
  QVERIFY2(w.messages[0].contains(missing + "BRDC0970.16P"), qPrintable(w.messages[0]));
  // The next period tries again.
  setOfflineClock(gps(2016, 4, 7, 0, 0, 1));
  w.nav.rotate(QStringLiteral("1 day"), false);
  // No record was added after the clock moved on, so the second message comes from rotate() trying
  // to open the new day's file.
  QCOMPARE(w.messages.size(), 2);
}

void TestNavWriter::noDirectoryNoFile() {
  setOfflineClock(gps(2016, 4, 6, 20, 38, 30));
  // An empty directory means that no files are wanted, which is not an error: there is no file
  // name and no message, and the port text is still returned.
  Writer w(2, QString());
  w.nav.rotate(QStringLiteral("1 day"), false);
  QCOMPARE(w.nav.addGps(sampleGpsRecord()),
           zeqNavWriter::formatGps(sampleGpsRecord()).v3());
  QVERIFY(w.nav.currentFileName().isEmpty());
  QVERIFY(w.messages.isEmpty());
}

QTEST_GUILESS_MAIN(TestNavWriter)
#include "test_navWriter.moc"
