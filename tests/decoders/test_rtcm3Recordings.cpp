/*
 * Decodes recorded RTCM 3 byte streams and checks the results against fixed counts and the output
 * of two external tools. decodeFile seeds a fresh parser state with the recording's start time,
 * feeds it byte by byte and gathers what comes out into one Decoded, which each test then walks.
 * The gpsdecode test pairs messages by their order in the stream, while the convbin tests look up
 * epochs by time and ephemerides by satellite and content. Expected values are rebuilt from the
 * tools' raw fields, so units, invalid markers and sign conventions are handled here and not taken
 * from the parser.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <memory>
#include <vector>

#include "core/gnssConstants.h"
#include "core/gpsTime.h"
#include "decoders/rtcm3/Rtcm3ParserState.h"
#include "support/Peers.h"

// The recordings decoded by the parser, compared with independent decoders:
// gpsdecode (gpsd) message by message, convbin (RTKLIB) epoch by epoch.

namespace {


// Coordinates and height are in metres. Each entry is a snapshot of all antenna fields of the
// parser state, whatever the message type, so type decides which of them may be compared: x, y and
// z for 1005 and 1006, height for 1006, descriptor for the rest.
struct AntennaMessage {
  int type;
  double x, y, z, height;
  QByteArray descriptor;
};

// The lists are filled in stream order, and the gpsdecode test relies on that. One observation can
// appear twice, in messages as it stood after its own message and in epochs once the epoch was
// complete.
struct Decoded {
  // Per observation message: its type and the epoch record that holds it.
  std::vector<std::pair<int, Rtcm3EpochData>> messages;
  std::vector<Rtcm3EpochData> epochs;
  // Runs parallel to epochs: entry i is the result kind that completed epochs[i].
  std::vector<int> epochResults;
  std::vector<AntennaMessage> antennas;
  std::vector<gpsephemeris> gpsEph;
  std::vector<glonassephemeris> glonassEph;
};

// ZEQ_DATA_DIR is joined to the text beside it at compile time, so it has to be defined as a
// string literal.
QString dataFile(const QString& name) { return QStringLiteral(ZEQ_DATA_DIR "/rtcm3/") + name; }

// 1001 to 1004 are the GPS observation messages and 1009 to 1012 the GLONASS ones. The numbers
// between them, 1005 to 1008, describe the station antenna and are collected separately.
bool isObservationType(int t) { return (t >= 1001 && t <= 1004) || (t >= 1009 && t <= 1012); }

// Returns null when the file can't be opened, while an empty file gives a Decoded with empty
// lists. startUtc has to lie near the start of the recording, since the parser counts on from it.
std::unique_ptr<Decoded> decodeFile(const QString& path, const QDateTime& startUtc) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return nullptr;
  const QByteArray bytes = file.readAll();
  auto out = std::make_unique<Decoded>();
  auto st = std::make_unique<Rtcm3ParserState>();
  rtcm3ResetState(*st);
  int week;
  double seconds;
  gpsWeekAndSecondsFromUtc(startUtc, week, seconds);
  // Observation messages carry a time within the week or the day but no week number, so the parser
  // needs this starting point. The fraction of a second is dropped.
  st->gpsWeek = week;
  st->gpsSeconds = static_cast<int>(seconds);
  for (char c : bytes) {
    if (!rtcm3StoreByte(*st, static_cast<unsigned char>(c))) continue;
    // One stored byte can yield several results, so the parser is called until it reports Nothing
    // before the next byte goes in.
    for (Rtcm3Result r = rtcm3Parse(*st); r.kind != Rtcm3Result::Nothing; r = rtcm3Parse(*st)) {
      const int type = r.messageType;
      if (isObservationType(type)) {
        // A current epoch with week 0 is an empty one: this message has just closed its epoch, and
        // its data are now in completedEpoch. The record is copied, so later messages don't change
        // what is kept here.
        out->messages.emplace_back(type, st->currentEpoch().week != 0 ? st->currentEpoch()
                                                                    : st->completedEpoch());
      }
      // Tested first, because the message that completes an epoch is an observation already noted
      // above. Results that are neither a completed epoch nor a plain message are passed over.
      if (r.completesEpoch()) {
        out->epochs.push_back(st->completedEpoch());
        out->epochResults.push_back(r.kind);
      } else if (r.kind != Rtcm3Result::Message) {
        continue;
      } else if ((type >= 1005 && type <= 1008) || type == 1033) {
        // The state holds these lengths in units of 0.1 mm, so 12345678 becomes 1234.5678 m.
        out->antennas.push_back({type, st->antennaX * 0.0001, st->antennaY * 0.0001,
                                 st->antennaZ * 0.0001, st->antennaHeight * 0.0001,
                                 QByteArray(st->antennaDescriptor)});
      } else if (type == 1019) {
        out->gpsEph.push_back(st->ephemerisGPS);
      } else if (type == 1020) {
        out->glonassEph.push_back(st->ephemerisGLONASS);
      }
    }
  }
  return out;
}

// Returns the index shared by satellites, valueFlags and values, or -1 when the satellite is not
// in the epoch. Entries from satCount on are not looked at.
int entryOf(const Rtcm3EpochData& epoch, const zeqSatellite& satellite) {
  for (int i = 0; i < epoch.satCount; ++i)
    if (epoch.satellites[i] == satellite) return i;
  return -1;
}

// Lines of a tool's output, or an empty list with the reason in why.
QByteArray runTool(const QString& tool, const QStringList& args, const QString& input,
                   QString& why) {
  // Failure is reported through why alone. Pass it in empty and test it afterwards, because a tool
  // that ran well may also print nothing.
  const QString exe = QStandardPaths::findExecutable(tool);
  if (exe.isEmpty()) {
    why = tool + " is not installed (Debian packages gpsd-clients, rtklib)";
    return QByteArray();
  }
  QProcess p;
  // gpsdecode reads the recording from standard input; convbin gets its path as an argument, so
  // its callers pass an empty input.
  if (!input.isEmpty()) p.setStandardInputFile(input);
  p.start(exe, args);
  // Waits at most two minutes. A process that could not be started ends up here as well, since
  // waitForFinished then returns false.
  if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit) {
    why = tool + " did not finish";
    return QByteArray();
  }
  return p.readAllStandardOutput();
}

// start is in UTC. It seeds the parser and is also handed to convbin as the approximate time of
// the data.
struct Recording {
  const char* file;
  QDateTime start;
};

// The order matters: several tests take their start time by position, from kRecordings[0] to
// kRecordings[4]. A new recording belongs at the end.
const Recording kRecordings[] = {
    {"gras-2011-03-01.rtcm3", QDateTime(QDate(2011, 3, 1), QTime(5, 56, 30), Qt::UTC)},
    {"usno-2011-03-01.rtcm3", QDateTime(QDate(2011, 3, 1), QTime(6, 0, 30), Qt::UTC)},
    {"bndm-2020-01-25.rtcm3", QDateTime(QDate(2020, 1, 25), QTime(2, 15, 50), Qt::UTC)},
    {"msm-eph-2016-04-06.rtcm3", QDateTime(QDate(2016, 4, 6), QTime(20, 38), Qt::UTC)},
    {"eph-2024-08-18.rtcm3", QDateTime(QDate(2024, 8, 18), QTime(21, 14), Qt::UTC)},
    {"one-of-each-2024-03-13.rtcm3", QDateTime(QDate(2024, 3, 13), QTime(16, 30), Qt::UTC)},
    {"all-frames.rtcm3", QDateTime(QDate(2019, 1, 23), QTime(3, 0), Qt::UTC)},
    {"mixed-badcrc.bin", QDateTime(QDate(2022, 2, 8), QTime(8, 40), Qt::UTC)},
};

void addRecordingRows() {
  // The columns must exist before the first row, and the values of a row are streamed in the order
  // of the columns.
  QTest::addColumn<QString>("file");
  QTest::addColumn<QDateTime>("start");
  for (const Recording& r : kRecordings) QTest::newRow(r.file) << QString(r.file) << r.start;
}

// Expected slot values of one satellite of a gpsdecode message.
void compareSatellite(const QJsonObject& sat, bool glonass, int type, const Rtcm3EpochData& e,
                      int leapSeconds, const QString& where) {
  Q_UNUSED(leapSeconds);
  // GPS messages number the SBAS satellites from 40 on, and adding 80 gives their PRN: 40 becomes
  // 120.
  const int id = sat.value("ident").toInt();
  const zeqSatellite satellite = glonass    ? zeqSatellite::glonass(id)
                                 : id >= 40 ? zeqSatellite::sbas(id + 80)
                                            : zeqSatellite::gps(id);
  const int j = entryOf(e, satellite);
  // The GLONASS constellation has slots 1 to 24. For other numbers the test demands that the
  // parser stored nothing, and there is then nothing more to compare.
  if (glonass && (id == 0 || id > 24)) {
    QVERIFY2(j < 0, qPrintable(where + " discarded slot stored"));
    return;
  }
  QVERIFY2(j >= 0, qPrintable(where + QString(" satellite %1%2 missing")
                                          .arg(satellite.system)
                                          .arg(satellite.number)));
  // Messages without an L1 object have the L1 fields directly in the satellite object. A missing
  // L2 gives an empty object whose numbers all read as 0.
  const QJsonObject l1 = sat.contains("L1") ? sat.value("L1").toObject() : sat;
  const QJsonObject l2 = sat.value("L2").toObject();
  // The pseudorange field holds only the remainder after whole light milliseconds are taken out,
  // one for GPS and two for GLONASS. The ambiguity is their number: 70 on GPS stands for 70 *
  // 299792.458 = 20985472.06 m.
  const double unit = glonass ? 599584.916 : 299792.458;
  int k = 0;
  // A negative channel arrives as an unsigned 32-bit number: 4294967289 turns back into -7 through
  // the two casts. It is read as a double because toInt gives 0 for a number beyond the int range.
  if (glonass) k = static_cast<int>(static_cast<qint32>(static_cast<quint32>(
                   sat.value("channel").toDouble())));
  const double wl1 = glonass ? glonassL1Wavelength(k) : kGpsL1Wavelength;
  const double wl2 = glonass ? glonassL2Wavelength(k) : kGpsL2Wavelength;
  // These types carry the ambiguity and the CNR. For the others amb stays 0, so the expected range
  // is the bare remainder.
  const bool withAmbiguity = type == 1002 || type == 1004 || type == 1010 || type == 1012;
  const bool withL2 = type == 1004 || type == 1012;  // 1003/1011 lines are not valid JSON
  const int ind1 = l1.value("ind").toInt();
  const double range = l1.value("prange").toDouble();
  const double delta = l1.value("delta").toDouble();
  const int amb = withAmbiguity ? l1.value("amb").toInt() : 0;
  const double ambTerm = amb * unit;
  const int flags = e.valueFlags[j];
  const double* v = e.values[j];
  // The indicator tells which code was tracked. Zero selects the C/A slots and anything else the P
  // slots, for range, phase and signal strength alike.
  const int codeSlot = ind1 ? RTCM3_P1 : RTCM3_C1;
  const int phaseSlot = ind1 ? RTCM3_L1P : RTCM3_L1C;
  const QString at = where + QString(" sat %1%2").arg(satellite.system).arg(satellite.number);
  // delta is phase range minus code range. Its field has 20 bits in steps of 0.5 mm, and the
  // lowest value, -524288 * 0.0005 = -262.144, marks L1 as invalid.
  if (std::fabs(delta + 262.144) > 1e-6) {
    QVERIFY2(flags & (1 << codeSlot), qPrintable(at + " L1 code flag"));
    // The code is compared in metres and the phase in cycles, hence the division by the
    // wavelength. On GPS L1 a thousandth of a cycle is about 0.19 mm.
    QVERIFY2(std::fabs(v[codeSlot] - (range + ambTerm)) < 1e-3, qPrintable(at + " L1 code"));
    QVERIFY2(std::fabs(v[phaseSlot] - (range + delta + ambTerm) / wl1) < 1e-3,
             qPrintable(at + " L1 phase"));
  } else {
    QVERIFY2(!(flags & (1 << codeSlot)), qPrintable(at + " invalid L1 stored"));
  }
  if (withAmbiguity) {
    const double cnr = l1.value("CNR").toDouble();
    const int s1 = ind1 ? RTCM3_S1P : RTCM3_S1C;
    // A CNR of 0 means that none was sent, and the slot must then be left without its flag instead
    // of holding a zero.
    if (cnr > 0) {
      QVERIFY2(std::fabs(v[s1] - cnr) < 1e-9, qPrintable(at + " S1"));
    } else {
      QVERIFY2(!(flags & (1 << s1)), qPrintable(at + " S1 without CNR"));
    }
  }
  if (withL2) {
    const int ind2 = l2.value("ind").toInt();
    const double diff = l2.value("prange").toDouble();
    const double delta2 = l2.value("delta").toDouble();
    const int c2 = ind2 ? RTCM3_P2 : RTCM3_C2;
    const int p2 = ind2 ? RTCM3_L2P : RTCM3_L2C;
    const int s2 = ind2 ? RTCM3_S2P : RTCM3_S2C;
    // gpsdecode prints the 14-bit difference as unsigned, its invalid value
    // as 163.84 (GPS) or 0 (GLONASS).
    const bool invalidDiff = (diff == 0 || std::fabs(diff - 163.84) < 1e-6) && !(flags & (1 << c2));
    // A printed 0 can also be a true difference. The comparison is therefore left out only if the
    // parser stored no L2 code either; a stored value is checked in full.
    if (!invalidDiff) {
      // Restores the sign of a 14-bit number with steps of 0.02 m, whose full span is 327.68: a
      // printed 327.66 becomes -0.02, while 163.82 stays as it is.
      const double signedDiff = diff > 163.83 ? diff - 327.68 : diff;
      QVERIFY2(flags & (1 << c2), qPrintable(at + " L2 code flag"));
      QVERIFY2(std::fabs(v[c2] - (range + signedDiff + ambTerm)) < 1e-3,
               qPrintable(at + " L2 code"));
    }
    // The L2 phase is given relative to the L1 code range, not to the L2 one, so it can be valid
    // without an L2 code and is judged on its own.
    if (std::fabs(delta2 + 262.144) > 1e-6) {
      QVERIFY2(flags & (1 << p2), qPrintable(at + " L2 phase flag"));
      QVERIFY2(std::fabs(v[p2] - (range + delta2 + ambTerm) / wl2) < 1e-3,
               qPrintable(at + " L2 phase"));
    } else {
      QVERIFY2(!(flags & (1 << p2)), qPrintable(at + " invalid L2 phase stored"));
    }
    const double cnr2 = l2.value("CNR").toDouble();
    if (cnr2 > 0) QVERIFY2(std::fabs(v[s2] - cnr2) < 1e-9, qPrintable(at + " S2"));
  }
}

}  // namespace

// Qt Test pairs a test with the function of the same name ending in _data and runs it once for
// each row. Every row decodes its recording anew.
class TestRtcm3Recordings : public QObject {
  Q_OBJECT
 private slots:
  // A failed CRC costs only one byte: every epoch of the recordings is found.
  void epochCounts_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<int>("epochs");
    QTest::addColumn<int>("absoluteEpochs");
    QTest::newRow("usno") << "usno-2011-03-01.rtcm3" << kRecordings[1].start << 166 << 166;
    QTest::newRow("gras") << "gras-2011-03-01.rtcm3" << kRecordings[0].start << 84 << 84;
    QTest::newRow("bndm") << "bndm-2020-01-25.rtcm3" << kRecordings[2].start << 33 << 33;
  }
  void epochCounts() {
    QFETCH(QString, file);
    QFETCH(QDateTime, start);
    QFETCH(int, epochs);
    QFETCH(int, absoluteEpochs);
    auto d = decodeFile(dataFile(file), start);
    ZEQ_NEED(d, "recording missing: " + dataFile(file));
    QCOMPARE(int(d->epochs.size()), epochs);
    int absolute = 0;
    // Each comparison adds 0 or 1. In the rows above this count equals the number of epochs, so
    // every epoch has to be of kind EpochAbsolute.
    for (int r : d->epochResults) absolute += r == Rtcm3Result::EpochAbsolute;
    QCOMPARE(absolute, absoluteEpochs);
    for (size_t i = 1; i < d->epochs.size(); ++i) {
      // Counting the weeks in milliseconds keeps the step continuous over a week change: from
      // 604799000 ms to 0 ms of the next week it is 604800000 - 604799000 = 1000. A repeated epoch
      // gives 0 and fails, as does a gap above two seconds.
      const double step = (d->epochs[i].week - d->epochs[i - 1].week) * 604800000.0 +
                          d->epochs[i].epochTimeMs - d->epochs[i - 1].epochTimeMs;
      QVERIFY2(step > 0 && step <= 2000, qPrintable(QString("epoch %1 step %2").arg(i).arg(step)));
    }
  }

  // Every observation and antenna message against gpsdecode's JSON.
  void againstGpsdecode_data() { addRecordingRows(); }
  void againstGpsdecode() {
    QFETCH(QString, file);
    QFETCH(QDateTime, start);
    ZEQ_NEED(QFile::exists(dataFile(file)), "recording missing: " + dataFile(file));
    QString why;
    const QByteArray json = runTool("gpsdecode", {"-j"}, dataFile(file), why);
    ZEQ_NEED(why.isEmpty(), why);
    auto d = decodeFile(dataFile(file), start);
    QVERIFY(d);
    const int leap = gpsUtcLeapSeconds(start.date().year(), start.date().month(), start.date().day());
    // The type is taken from the text before any JSON parsing, so that a line which is not valid
    // JSON still counts as a message.
    static const QRegularExpression typeRe(QStringLiteral("^\\{\"class\":\"RTCM3\".*?\"type\":(\\d+)"));
    size_t obsIndex = 0, antIndex = 0;
    int compared = 0;
    for (const QByteArray& line : json.split('\n')) {
      const auto m = typeRe.match(QString::fromLatin1(line));
      if (!m.hasMatch()) continue;
      const int type = m.captured(1).toInt();
      const QJsonObject o = QJsonDocument::fromJson(line).object();
      if (isObservationType(type)) {
        // The index moves on for unparsable lines too. Otherwise every later message would be
        // compared with the wrong partner.
        QVERIFY2(obsIndex < d->messages.size(), "fewer observation messages than gpsdecode");
        const auto& [ourType, epoch] = d->messages[obsIndex++];
        QCOMPARE(ourType, type);
        if (o.isEmpty()) continue;  // gpsdecode prints 1003 and 1011 as broken JSON
        const bool glonass = type >= 1009;
        const double tow = o.value("tow").toDouble();
        const QString where = QString("%1 message %2 (%3)").arg(file).arg(obsIndex).arg(type);
        if (glonass) {
          // GLONASS messages give the time of day in Moscow, three hours ahead of UTC; adding the
          // leap seconds leads to GPS time. The extra day keeps the operand of fmod positive:
          // 3600000 with 15 leap seconds gives 79215000, which is 22:00:15 of the day before.
          const double msOfDay = std::fmod(tow - 10800000.0 + leap * 1000.0 + 86400000.0, 86400000.0);
          QCOMPARE(std::fmod(epoch.epochTimeMs, 86400000.0), msOfDay);
        } else {
          QCOMPARE(epoch.epochTimeMs, tow);
        }
        for (const QJsonValue& sat : o.value("satellites").toArray()) {
          compareSatellite(sat.toObject(), glonass, type, epoch, leap, where);
          // A failed QVERIFY2 inside compareSatellite leaves that function only, so the test has
          // to be ended here.
          if (QTest::currentTestFailed()) return;
        }
        ++compared;
      } else if ((type >= 1005 && type <= 1008) || type == 1033) {
        QVERIFY2(antIndex < d->antennas.size(), "fewer antenna messages than gpsdecode");
        const AntennaMessage& a = d->antennas[antIndex++];
        QCOMPARE(a.type, type);
        // 1005 and 1006 give the position, and 1006 adds the height. The remaining types are
        // compared by descriptor.
        if (type <= 1006) {
          QVERIFY(std::fabs(a.x - o.value("x").toDouble()) < 1e-4);
          QVERIFY(std::fabs(a.y - o.value("y").toDouble()) < 1e-4);
          QVERIFY(std::fabs(a.z - o.value("z").toDouble()) < 1e-4);
          if (type == 1006) QVERIFY(std::fabs(a.height - o.value("h").toDouble()) < 1e-4);
        } else {
          QCOMPARE(QString::fromLatin1(a.descriptor), o.value("desc").toString());
        }
        ++compared;
      }
    }
    // Both lists must be used up; a message that the parser reports and gpsdecode does not would
    // otherwise go unnoticed.
    QCOMPARE(obsIndex, d->messages.size());
    QCOMPARE(antIndex, d->antennas.size());
  }

  // Epochs and their code and phase values against the RINEX file of convbin.
  void againstConvbin_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<int>("minimumEpochs");
    QTest::newRow("gras") << "gras-2011-03-01.rtcm3" << kRecordings[0].start << 84;
    // convbin loses the epochs before a failed CRC here; those it has must match.
    QTest::newRow("usno") << "usno-2011-03-01.rtcm3" << kRecordings[1].start << 100;
    QTest::newRow("bndm") << "bndm-2020-01-25.rtcm3" << kRecordings[2].start << 33;
  }
  void againstConvbin() {
    QFETCH(QString, file);
    QFETCH(QDateTime, start);
    QFETCH(int, minimumEpochs);
    ZEQ_NEED(QFile::exists(dataFile(file)), "recording missing: " + dataFile(file));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString obs = dir.filePath("out.obs");
    QString why;
    // The -tr option gives convbin the same starting time as our parser. Its printed output is not
    // used, only the file it writes.
    runTool("convbin",
            {"-r", "rtcm3", "-tr", start.toString("yyyy/MM/dd"), start.toString("HH:mm:ss"), "-v",
             "3.00", "-o", obs, dataFile(file)},
            QString(), why);
    ZEQ_NEED(why.isEmpty(), why);
    QFile rinex(obs);
    QVERIFY2(rinex.open(QIODevice::ReadOnly), "convbin wrote no observation file");
    auto d = decodeFile(dataFile(file), start);
    QVERIFY(d);
    std::vector<Rtcm3EpochData> ours = d->epochs;
    // convbin writes GPS and GLONASS of one time as one epoch; so do we.
    QMap<QString, QStringList> types;
    bool header = true;
    int epochCount = 0;
    const Rtcm3EpochData* epoch = nullptr;
    QString epochText;
    while (!rinex.atEnd()) {
      const QString line = QString::fromLatin1(rinex.readLine()).remove('\n');
      if (header) {
        // In a RINEX header the label starts at column 60. The observation types of a system stand
        // before it and are kept under the system letter, in the order in which the values follow
        // on each satellite line.
        if (line.mid(60).startsWith("SYS / # / OBS TYPES"))
          types[line.left(1)] = line.mid(7, 53).split(' ', Qt::SkipEmptyParts);
        if (line.mid(60).startsWith("END OF HEADER")) header = false;
        continue;
      }
      if (line.startsWith('>')) {
        const QStringList f = line.mid(2).split(' ', Qt::SkipEmptyParts);
        const QDate date(f[0].toInt(), f[1].toInt(), f[2].toInt());
        const double sec = f[5].toDouble();
        // Rounding to whole milliseconds removes the error of the decimal seconds, because the
        // epochs are matched by exact equality below.
        const QDateTime t = QDateTime(date, QTime(f[3].toInt(), f[4].toInt()), Qt::UTC)
                                .addMSecs(qRound64(sec * 1000));
        epoch = nullptr;
        // epoch points into ours, which must therefore not be changed during the loop.
        for (const Rtcm3EpochData& e : ours) {
          if (gpsWeekToDateTime(e.week, e.epochTimeMs / 1000.0) == t) epoch = &e;
        }
        epochText = line;
        QVERIFY2(epoch, qPrintable("no epoch of ours for " + line));
        ++epochCount;
        continue;
      }
      // Skips lines before the first epoch and lines too short to hold a satellite name such as
      // G05.
      if (!epoch || line.size() < 3) continue;
      const QString sys = line.left(1);
      const int prn = line.mid(1, 2).toInt();
      const int j = entryOf(*epoch, zeqSatellite{sys.at(0).toLatin1(), prn});
      QVERIFY2(j >= 0, qPrintable(epochText + ": no " + line.left(3)));
      const QStringList& t = types[sys];
      for (int k = 0; k < t.size(); ++k) {
        // After the three characters of the name each value takes 16 columns: 14 for the number
        // and 2 for its flags. The third value, k = 2, starts at column 35. A blank field means
        // not observed.
        const QString field = line.mid(3 + 16 * k, 14).trimmed();
        if (field.isEmpty()) continue;
        const double value = field.toDouble();
        // Types that match none of the names below are left out of the comparison; of the phases,
        // only L1C is compared.
        int slot = -1;
        const QString& name = t[k];
        if (name == "C1C") slot = RTCM3_C1;
        if (name == "L1C") slot = RTCM3_L1C;
        if (name == "C1P" || name == "C1W") slot = RTCM3_P1;
        if (name == "C2P" || name == "C2W") slot = RTCM3_P2;
        if (name == "C2C" || name == "C2X") slot = RTCM3_C2;
        if (slot < 0) continue;
        // P-coded L2 ranges: convbin names them by its own code table.
        if (slot == RTCM3_P2 && !(epoch->valueFlags[j] & (1 << RTCM3_P2))) slot = RTCM3_C2;
        // The slot number is both the bit in valueFlags and the index into values, and a value
        // counts only with its bit set. The check runs one way: values that convbin leaves out are
        // not looked for.
        QVERIFY2(epoch->valueFlags[j] & (1 << slot),
                 qPrintable(epochText + " " + line.left(3) + " " + name + " missing"));
        // The file has three decimals, so rounding alone accounts for up to 0.0005. Phases are in
        // cycles and get twice the tolerance of the ranges in metres.
        const double tolerance = name.startsWith('L') ? 2e-3 : 1e-3;
        QVERIFY2(std::fabs(epoch->values[j][slot] - value) < tolerance,
                 qPrintable(QString("%1 %2 %3: ours %4 convbin %5")
                                .arg(epochText, line.left(3), name)
                                .arg(epoch->values[j][slot], 0, 'f', 3)
                                .arg(value, 0, 'f', 3)));
      }
    }
    // Without a lower bound a file with hardly any epochs would pass.
    QVERIFY2(epochCount >= minimumEpochs, qPrintable(QString("convbin epochs %1").arg(epochCount)));
  }

  // Ephemeris weeks resolved from the 10-bit field, before and after the
  // 2019 rollover.
  void ephemerisWeeks_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<int>("gpsRecords");
    QTest::addColumn<int>("glonassRecords");
    QTest::addColumn<int>("week");
    // The same 10-bit field needs a different number of rollovers in each row: 1891 is 1024 + 867,
    // and 2328 is 2 * 1024 + 280.
    QTest::newRow("2016") << "msm-eph-2016-04-06.rtcm3" << kRecordings[3].start << 32 << 24
                          << 1891;
    QTest::newRow("2024") << "eph-2024-08-18.rtcm3" << kRecordings[4].start << 33 << 33 << 2328;
  }
  void ephemerisWeeks() {
    QFETCH(QString, file);
    QFETCH(QDateTime, start);
    QFETCH(int, gpsRecords);
    QFETCH(int, glonassRecords);
    QFETCH(int, week);
    const QString path = dataFile(file);
    ZEQ_NEED(QFile::exists(path), "recording missing: " + path);
    // Set before decoding, because a 10-bit week recurs about every 19.6 years and can be resolved
    // only with a date near the recording.
    setOfflineClock(start);
    auto d = decodeFile(path, start);
    QVERIFY(d);
    QCOMPARE(int(d->gpsEph.size()), gpsRecords);
    QCOMPARE(int(d->glonassEph.size()), glonassRecords);
    for (const gpsephemeris& e : d->gpsEph) {
      QVERIFY(e.prn >= 1 && e.prn <= 32);
      QCOMPARE(e.gpsWeek, week);
      // The square root of the semi-major axis in metres: these bounds admit orbits of about 26520
      // to 26630 km, and GPS flies at about 26560.
      QVERIFY(e.sqrtA > 5150 && e.sqrtA < 5160);
      QVERIFY(e.e >= 0 && e.e < 0.1);
    }
    for (const glonassephemeris& e : d->glonassEph) {
      QCOMPARE(e.gpsWeek, week);
      QVERIFY(e.slotNumber >= 1 && e.slotNumber <= 26);  // 26: a test satellite in 2016
      QVERIFY(e.frequencyNumber >= -7 && e.frequencyNumber <= 6);
      const double r = std::sqrt(e.xPos * e.xPos + e.yPos * e.yPos + e.zPos * e.zPos);
      // GLONASS orbits have a radius of about 25500 km, so a wrong sign, scale or bit position in
      // a coordinate is likely to fall outside.
      QVERIFY2(r > 25000 && r < 26000, qPrintable(QString("orbit radius %1 km").arg(r)));
    }
  }

  // The GPS weeks of convbin's navigation file for the same ephemeris.
  void ephemerisAgainstConvbin_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QDateTime>("start");
    QTest::newRow("2016") << "msm-eph-2016-04-06.rtcm3" << kRecordings[3].start;
    QTest::newRow("2024") << "eph-2024-08-18.rtcm3" << kRecordings[4].start;
  }
  void ephemerisAgainstConvbin() {
    QFETCH(QString, file);
    QFETCH(QDateTime, start);
    const QString path = dataFile(file);
    ZEQ_NEED(QFile::exists(path), "recording missing: " + path);
    setOfflineClock(start);
    QTemporaryDir dir;
    const QString nav = dir.filePath("out.nav");
    QString why;
    // The observation file is not read here, but it is directed into the temporary directory as
    // well, so that it disappears with it.
    runTool("convbin", {"-r", "rtcm3", "-tr", start.toString("yyyy/MM/dd"),
                        start.toString("HH:mm:ss"), "-v", "3.00", "-n", nav,
                        "-o", dir.filePath("out.obs"), path},
            QString(), why);
    ZEQ_NEED(why.isEmpty(), why);
    QFile f(nav);
    QVERIFY2(f.open(QIODevice::ReadOnly), "convbin wrote no navigation file");
    auto d = decodeFile(path, start);
    QVERIFY(d);
    // GPS record: line 0 "Gnn yyyy mm dd ..."; line 5 holds the week in its third field.
    QStringList lines;
    bool header = true;
    while (!f.atEnd()) {
      const QString l = QString::fromLatin1(f.readLine()).remove('\n');
      if (header) {
        header = !l.mid(60).startsWith("END OF HEADER");
        continue;
      }
      lines << l;
    }
    // Field k (0 to 3) of a record line; line 0 holds the epoch before its fields.
    const auto field = [&lines](int line, int k) {
      const int offset = lines[line].startsWith(' ') ? 4 : 23;
      return lines[line].mid(offset + 19 * k, 19).trimmed().replace('D', 'E').toDouble();
    };
    const auto near = [](double a, double b) {
      // The file rounds to about twelve digits, which a relative tolerance of 1e-11 covers. The
      // small absolute part serves values at or close to zero.
      return std::fabs(a - b) <= 1e-11 * std::max(std::fabs(a), std::fabs(b)) + 1e-24;
    };
    int checkedGps = 0, checkedGlonass = 0;
    for (int i = 0; i < lines.size(); ++i) {
      // A GPS record takes eight lines, and one cut off at the end of the file is passed over.
      if (lines[i].startsWith('G') && i + 7 < lines.size()) {
        const int prn = lines[i].mid(1, 2).toInt();
        // Must stay in the same order as ours below, since the two are compared by index. Week,
        // issue numbers and health are whole numbers and are compared separately.
        const double theirs[] = {field(i, 0),     field(i, 1),     field(i, 2),
                                 field(i + 1, 1), field(i + 1, 2), field(i + 1, 3),
                                 field(i + 2, 0), field(i + 2, 1), field(i + 2, 2),
                                 field(i + 2, 3), field(i + 3, 1), field(i + 3, 2),
                                 field(i + 3, 3), field(i + 4, 0), field(i + 4, 1),
                                 field(i + 4, 2), field(i + 4, 3), field(i + 5, 0),
                                 field(i + 6, 2)};
        const int toe = qRound(field(i + 3, 0));
        bool found = false;
        for (const gpsephemeris& e : d->gpsEph) {
          // Satellite and time of ephemeris identify a record. If several of ours match, each of
          // them has to agree.
          if (e.prn != prn || e.TOE != toe) continue;
          found = true;
          QCOMPARE(e.gpsWeek, qRound(field(i + 5, 2)));
          QCOMPARE(e.IODE, qRound(field(i + 1, 0)));
          QCOMPARE(e.svHealth, qRound(field(i + 6, 1)));
          QCOMPARE(e.IODC, qRound(field(i + 6, 3)));
          const double ours[] = {e.af0, e.af1,    e.af2, e.Crs, e.deltaN, e.M0,
                                 e.Cuc, e.e,      e.Cus, e.sqrtA, e.Cic,  e.OMEGA0,
                                 e.Cis, e.i0,     e.Crc, e.omega, e.OMEGADOT, e.IDOT,
                                 e.TGD};
          for (int k = 0; k < 19; ++k) {
            QVERIFY2(near(ours[k], theirs[k]),
                     qPrintable(QString("G%1 field %2: ours %3 convbin %4")
                                    .arg(prn).arg(k).arg(ours[k], 0, 'g', 15)
                                    .arg(theirs[k], 0, 'g', 15)));
          }
        }
        QVERIFY2(found, qPrintable(QString("G%1 toe %2 not decoded").arg(prn).arg(toe)));
        ++checkedGps;
        // Together with the loop's own step this leads to the line after the record.
        i += 7;
      } else if (lines[i].startsWith('R') && i + 3 < lines.size()) {
        const int slot = lines[i].mid(1, 2).toInt();
        // Positions, velocities and accelerations in km; convbin writes -tau.
        const double theirs[] = {field(i + 1, 0), field(i + 1, 1), field(i + 1, 2),
                                 field(i + 2, 0), field(i + 2, 1), field(i + 2, 2),
                                 field(i + 3, 0), field(i + 3, 1), field(i + 3, 2),
                                 -field(i, 0),    field(i, 1)};
        bool found = false;
        for (const glonassephemeris& e : d->glonassEph) {
          const double ours[] = {e.xPos, e.xVel, e.xAcc, e.yPos, e.yVel, e.yAcc,
                                 e.zPos, e.zVel, e.zAcc, e.tau,  e.gamma};
          // Unlike GPS, no time is used to find the partner: one record of ours has to agree in
          // slot, frequency number and all eleven values. The comparison of a record stops at its
          // first difference.
          bool all = e.slotNumber == slot && e.frequencyNumber == qRound(field(i + 2, 3));
          for (int k = 0; k < 11 && all; ++k) all = near(ours[k], theirs[k]);
          found = found || all;
        }
        QVERIFY2(found, qPrintable("no record of ours matches " + lines[i]));
        ++checkedGlonass;
        i += 3;
      }
    }
    // Records that were not recognised are skipped silently, so each system must have been
    // compared at least once.
    QVERIFY(checkedGps > 0);
    QVERIFY(checkedGlonass > 0);
  }
};

// No GUI is needed. The moc file is included because a class with Q_OBJECT is declared in this
// source file.
QTEST_GUILESS_MAIN(TestRtcm3Recordings)
#include "test_rtcm3Recordings.moc"

