/*
 * Checks what RTCM3Decoder makes of RTCM 3 bytes against two references. parseDirectly drives the
 * parser itself one byte at a time and decodeInChunks drives the decoder in chosen chunk sizes;
 * both gather results in stream order, so sameAsParser can pair them by index. compareWithConvbin
 * instead looks observations up by week, millisecond, system and satellite number. The clock must
 * be set before either decode, because observation messages give a time without a week. The last
 * test runs the decoder in a worker thread and checks where its ephemerides arrive.
 */
#include <QMap>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "core/gnssConstants.h"
#include "core/gpsTime.h"
#include "app/zeqApp.h"
#include "support/DecoderToApp.h"
#include "decoders/rtcm3/RTCM3Decoder.h"
#include "decoders/rtcm3/Rtcm3ParserState.h"
#include "support/RinexChecker.h"
#include "support/Rtcm3TestEncoder.h"
#include "support/Peers.h"
#include "support/ZeqTestMain.h"

// Recorded RTCM 3 streams through the stream decoder, fed in uneven chunks,
// against the parser fed byte by byte and against convbin (RTKLIB); and a
// built stream of large epochs against convbin.

namespace {

QString dataFile(const QString& name) { return QStringLiteral(ZEQ_DATA_DIR "/rtcm3/") + name; }

// A file that cannot be opened gives the same empty array as an empty file, so callers test
// isEmpty() for both cases.
QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The recording's start as the offline clock (GPS time).
void setClock(const QDateTime& gpsStart) { setOfflineClock(gpsStart); }

// What the parser yields for one stream, in stream order. epochs and epochResults grow together:
// entry i of one belongs to entry i of the other.
struct ParserOutput {
  std::vector<Rtcm3EpochData> epochs;
  std::vector<int> epochResults;
  // Holds the type of every result other than Nothing, not just of those stored in the other
  // lists.
  std::vector<int> types;
  std::vector<t_antennaPosition> positions;
  QStringList descriptors;
  std::vector<int> gpsPrns;
  std::vector<int> glonassSlots;
  // Byte offsets at which the parser completed an epoch or an ephemeris.
  std::vector<int> decodedAt;
};

std::unique_ptr<ParserOutput> parseDirectly(const QByteArray& bytes) {
  auto out = std::make_unique<ParserOutput>();
  auto st = std::make_unique<Rtcm3ParserState>();
  rtcm3ResetState(*st);
  int week;
  double seconds;
  // Week and seconds come from the offline clock, so setClock must already have run. The seconds
  // lose their fraction in the cast below.
  currentGpsWeekAndSeconds(week, seconds);
  st->gpsWeek = week;
  st->gpsSeconds = static_cast<int>(seconds);
  for (int i = 0; i < bytes.size(); ++i) {
    if (!rtcm3StoreByte(*st, static_cast<unsigned char>(bytes[i]))) continue;
    // One stored byte can lead to several results, so the parser is asked again until it answers
    // Nothing. Stopping after the first would leave the rest pending while further bytes are
    // stored.
    for (Rtcm3Result res = rtcm3Parse(*st); res.kind != Rtcm3Result::Nothing;
         res = rtcm3Parse(*st)) {
      out->types.push_back(res.messageType);
      // Only a plain Message keeps its number here. Any other result becomes 0 and so matches none
      // of the message branches below.
      const int r = res.kind == Rtcm3Result::Message ? res.messageType : 0;
      if (res.completesEpoch()) {
        out->epochs.push_back(st->completedEpoch());
        out->epochResults.push_back(res.kind);
        // Offset of the byte that finished the epoch. sameAsParser uses it to work out which
        // decode call had to report success.
        out->decodedAt.push_back(i);
      } else if (r == 1005 || r == 1006) {
        t_antennaPosition p;
        // The parser keeps coordinates as integers in steps of 0.1 mm; the factor turns them into
        // metres, so 12345678 becomes 1234.5678.
        p.xx = st->antennaX * 0.0001;
        p.yy = st->antennaY * 0.0001;
        p.zz = st->antennaZ * 0.0001;
        // Of the two position messages only 1006 carries an antenna height. For 1005 the height is
        // set to 0 rather than taken from the state, where it could belong to an earlier message.
        p.hasHeight = r == 1006;
        p.height = r == 1006 ? st->antennaHeight * 0.0001 : 0;
        p.sourceMessage = r;
        out->positions.push_back(p);
      } else if (r == 1007 || r == 1008 || r == 1033) {
        out->descriptors.append(QString::fromLatin1(st->antennaDescriptor));
      } else if (r == 1019) {
        out->gpsPrns.push_back(st->ephemerisGPS.prn);
        out->decodedAt.push_back(i);
      } else if (r == 1020) {
        out->glonassSlots.push_back(st->ephemerisGLONASS.slotNumber);
        out->decodedAt.push_back(i);
      }
    }
  }
  return out;
}

// Counterpart of ParserOutput, collected over all decode calls with the call boundaries removed,
// so the lists do not depend on the chunk sizes. Only calls depends on them.
struct DecoderOutput {
  std::vector<t_obsInternal> obs;
  std::vector<int> types;
  std::vector<t_antennaPosition> positions;
  QStringList descriptors;
  QByteArrayList messages;
  // Per call: its last byte offset and its result.
  std::vector<std::pair<int, int>> calls;
};

// Chunk sizes cycle through a pattern, so frames split at every place.
std::unique_ptr<DecoderOutput> decodeInChunks(const QByteArray& bytes, const QList<int>& pattern) {
  // The pattern must not be empty, since its size is the divisor below, and its sizes must be
  // positive for pos to advance.
  auto out = std::make_unique<DecoderOutput>();
  RTCM3Decoder decoder(QStringLiteral("REC1"));
  sendEphemerisToApp(decoder);
  // No context object is given, so the lambda runs directly inside the decode call that emits the
  // signal, and messages keep their order.
  QObject::connect(&decoder, &RTCM3Decoder::newMessage,
                   [&out](QByteArray msg) { out->messages.append(msg); });
  std::vector<std::string> errors;
  int pos = 0;
  for (int k = 0; pos < bytes.size(); ++k) {
    // The last chunk is cut to what is left. With {5, 300, 17} and 400 bytes the chunks are 5,
    // 300, 17, 5 and 73.
    const int n = std::min<int>(pattern[k % pattern.size()], bytes.size() - pos);
    const int r = decoder.decode(bytes.constData() + pos, n, errors);
    pos += n;
    // pos has already moved past the chunk, so pos - 1 is the offset of its last byte, inclusive.
    out->calls.emplace_back(pos - 1, r);
    for (const t_obs& o : decoder.decodedObs) out->obs.push_back(o.obsData);
    out->types.insert(out->types.end(), decoder.decodedTypes.begin(), decoder.decodedTypes.end());
    out->positions.insert(out->positions.end(), decoder.antennaPositions.begin(),
                          decoder.antennaPositions.end());
    out->descriptors += decoder.antennaDescriptors;
    // The lists are emptied once copied, so the next round cannot collect the same entries again.
    decoder.decodedObs.clear();
    decoder.decodedTypes.clear();
    decoder.antennaPositions.clear();
    decoder.antennaDescriptors.clear();
  }
  return out;
}

// The record field from the parser's slots: primary slot, else alternative.
double slotValue(const Rtcm3EpochData& e, int j, int primary, int alternative = -1) {
  // A slot's value counts only if its bit is set in valueFlags. With neither slot set the result
  // is 0, which these tests treat as "no value" in an observation too.
  if (e.valueFlags[j] & (1 << primary)) return e.values[j][primary];
  if (alternative >= 0 && (e.valueFlags[j] & (1 << alternative))) return e.values[j][alternative];
  return 0;
}

struct Recording {
  const char* name;
  const char* file;
  QDateTime start;  // GPS
  // Lower bound on the epochs convbin must write, so that a run in which it wrote only a few
  // cannot pass on those alone.
  int minimumConvbinEpochs;
};

const Recording kRecordings[] = {
    {"gras", "gras-2011-03-01.rtcm3", QDateTime(QDate(2011, 3, 1), QTime(5, 56, 45), Qt::UTC), 84},
    // convbin loses the epochs before a failed CRC here; those it has must match.
    {"usno", "usno-2011-03-01.rtcm3", QDateTime(QDate(2011, 3, 1), QTime(6, 0, 45), Qt::UTC), 100},
    {"bndm", "bndm-2020-01-25.rtcm3", QDateTime(QDate(2020, 1, 25), QTime(2, 16, 18), Qt::UTC), 33},
};

using Enc = Rtcm3TestEncoder;
using Sat = Rtcm3TestEncoder::Satellite;

// Milliseconds are rounded to an integer so that times computed in different ways give the same
// text. Week 2089, 526578.0 s, satellite G5 becomes "2089 526578000 G5".
QString key(int week, double seconds, char sys, int num) {
  return QString("%1 %2 %3%4").arg(week).arg(std::llround(seconds * 1000)).arg(sys).arg(num);
}

// What one comparison with convbin found.
struct ConvbinComparison {
  int epochs = 0;                 // epochs convbin wrote
  QMap<char, int> peerSatellites; // observations convbin wrote, per system
  // Every observation decoded here, including those convbin did not write; the comparison itself
  // only goes from convbin's side to ours.
  std::vector<t_obsInternal> ours;
};

// Runs convbin on a file of RTCM 3 bytes and compares each observation it
// writes with ours, decoded with the offline clock at start: ours must have
// every one, with the same values within the messages' resolution. Fails the
// running test on a difference.
void compareWithConvbin(const QString& path, const QDateTime& start, ConvbinComparison& result) {
  // A failed check returns from this helper only, so a caller must look at currentTestFailed()
  // before using result. Callers also make sure beforehand that convbin exists, since the path is
  // empty otherwise.
  const QString convbin = QStandardPaths::findExecutable("convbin");
  QTemporaryDir dir;
  const QString obsFile = dir.filePath("out.obs");
  // convbin also needs an approximate time to find the week. It gets one 30 s before the start:
  // 02:16:18 becomes 02:15:48.
  const QDateTime before = start.addSecs(-30);
  QProcess p;
  p.start(convbin, {"-r", "rtcm3", "-tr", before.toString("yyyy/MM/dd"), before.toString("HH:mm:ss"),
                    "-v", "3.00", "-o", obsFile, path});
  QVERIFY2(p.waitForFinished(120000), "convbin did not finish");
  const RinexChecker::Result rinex = RinexChecker::read(obsFile);
  QVERIFY2(!rinex.epochs.isEmpty(), "convbin wrote no epochs");

  setClock(start);
  const auto got = decodeInChunks(readFile(path), {5, 300, 17});
  result.ours = got->obs;
  QMap<QString, t_obsInternal> ours;
  // Should two observations share a key, the later one replaces the earlier in this map, while
  // result.ours keeps both.
  for (const t_obsInternal& o : got->obs) ours.insert(key(o.GPSWeek, o.GPSWeeks, o.satSys, o.satNum), o);

  // GPS times are labelled UTC throughout, so Qt applies no zone shift and no leap seconds. From
  // this origin, 2020-01-25 02:16:18 splits into week 2089 and 526578 s.
  const QDateTime gpsStart(QDate(1980, 1, 6), QTime(0, 0), Qt::UTC);
  for (const RinexChecker::Epoch& e : rinex.epochs) {
    const qint64 ms = gpsStart.msecsTo(e.time);
    const int week = static_cast<int>(ms / 604800000);
    const double seconds = (ms % 604800000) / 1000.0;
    ++result.epochs;
    for (const RinexChecker::Observation& o : e.observations) {
      const QString at = o.satellite + " " + e.time.toString(Qt::ISODateWithMs);
      // A RINEX name such as "G05" splits into system 'G' and number 5, the form the keys of our
      // observations have.
      const char sys = o.satellite.at(0).toLatin1();
      const int num = o.satellite.mid(1).toInt();
      ++result.peerSatellites[sys];
      QVERIFY2(ours.contains(key(week, seconds, sys, num)), qPrintable(at + " not decoded"));
      const t_obsInternal& mine = ours[key(week, seconds, sys, num)];
      const QStringList types = rinex.typesOf(o.satellite);
      for (int t = 0; t < types.size() && t < o.values.size(); ++t) {
        // A blank field in the RINEX file is no measurement and is passed over, even if we decoded
        // a value for it.
        if (!o.present[t]) continue;
        const QString& type = types[t];
        double value = 0;
        // Tolerance for pseudoranges, in metres. Phases get 0.002 cycles and signal strengths 0.25
        // dB-Hz below.
        double tolerance = 1e-3;
        // Only the first two characters of the type select the field, so C1C and C1W both land
        // here. The civil code is taken first on L1 and the P code on L2, each falling back to the
        // other when it is 0. Types outside these six groups, such as Doppler, are skipped.
        if (type.startsWith("C1")) value = mine.C1 != 0 ? mine.C1 : mine.P1;
        else if (type.startsWith("C2")) value = mine.P2 != 0 ? mine.P2 : mine.C2;
        else if (type.startsWith("L1")) value = mine.L1, tolerance = 2e-3;
        else if (type.startsWith("L2")) value = mine.L2, tolerance = 2e-3;
        else if (type.startsWith("S1")) value = mine.S1, tolerance = 0.25;
        else if (type.startsWith("S2")) value = mine.S2, tolerance = 0.25;
        else continue;
        // A value we failed to decode is still 0 here, far from any real range, so a missing field
        // fails as well as a wrong one.
        QVERIFY2(std::fabs(value - o.values[t]) <= tolerance,
                 qPrintable(QString("%1 %2: ours %3 convbin %4")
                                .arg(at, type)
                                .arg(value, 0, 'f', 3)
                                .arg(o.values[t], 0, 'f', 3)));
      }
    }
  }
}

}  // namespace

// Qt Test pairs each test with the function of the same name ending in _data and runs the test
// once per row. The class is declared in a .cpp file, which is why its moc output is included at
// the end.
class TestRtcm3DecoderRecordings : public QObject {
  Q_OBJECT
 private slots:
  void sameAsParser_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QList<int>>("chunks");
    for (const Recording& r : kRecordings) {
      QTest::addRow("%s byte by byte", r.name) << QString(r.file) << r.start << QList<int>{1};
      QTest::addRow("%s uneven", r.name) << QString(r.file) << r.start << QList<int>{1, 7, 130, 3, 1029, 64, 2};
      // An RTCM 3 frame takes at most 1029 bytes (3 header, 1023 payload, 3 CRC), so one 4096-byte
      // call can complete several messages.
      QTest::addRow("%s large", r.name) << QString(r.file) << r.start << QList<int>{4096, 333};
    }
  }
  void sameAsParser() {
    QFETCH(QString, file);
    QFETCH(QDateTime, start);
    QFETCH(QList<int>, chunks);
    const QByteArray bytes = readFile(dataFile(file));
    ZEQ_NEED(!bytes.isEmpty(), "recording missing: " + dataFile(file));
    // Comes before both decodes so that they resolve the week from the same time.
    setClock(start);
    const auto expected = parseDirectly(bytes);
    const auto got = decodeInChunks(bytes, chunks);
    QVERIFY(!expected->epochs.empty());

    // Runs on across epochs, because the decoder's observations form one flat list. If the first
    // epoch has 8 satellites, entry 0 of the second is obs[8].
    std::size_t k = 0;
    int moduloEpochs = 0;
    for (std::size_t i = 0; i < expected->epochs.size(); ++i) {
      const Rtcm3EpochData& e = expected->epochs[i];
      if (expected->epochResults[i] == Rtcm3Result::EpochModulo) ++moduloEpochs;
      for (int j = 0; j < e.satCount; ++j, ++k) {
        QVERIFY2(k < got->obs.size(), "observations missing");
        const t_obsInternal& o = got->obs[k];
        const QString at = QString("epoch %1 ms entry %2").arg(e.epochTimeMs, 0, 'f', 0).arg(j);
        QCOMPARE(o.satSys, e.satellites[j].system);
        QCOMPARE(o.satNum, e.satellites[j].number);
        QCOMPARE(o.GPSWeek, e.week);
        QCOMPARE(o.GPSWeeks, e.epochTimeMs / 1000.0);
        // Compared with == because QCOMPARE accepts nearly equal doubles, while both sides here
        // must hold the very same value. Each code has its own field, so no alternative slot is
        // given.
        QVERIFY2(o.C1 == slotValue(e, j, RTCM3_C1), qPrintable(at + " C1"));
        QVERIFY2(o.C2 == slotValue(e, j, RTCM3_C2), qPrintable(at + " C2"));
        QVERIFY2(o.P1 == slotValue(e, j, RTCM3_P1), qPrintable(at + " P1"));
        QVERIFY2(o.P2 == slotValue(e, j, RTCM3_P2), qPrintable(at + " P2"));
        // Phase and signal strength have one field per frequency, filled from the C slot or, when
        // that is not set, from the P slot.
        QVERIFY2(o.L1 == slotValue(e, j, RTCM3_L1C, RTCM3_L1P), qPrintable(at + " L1"));
        QVERIFY2(o.L2 == slotValue(e, j, RTCM3_L2C, RTCM3_L2P), qPrintable(at + " L2"));
        QVERIFY2(o.S1 == slotValue(e, j, RTCM3_S1C, RTCM3_S1P), qPrintable(at + " S1"));
        QVERIFY2(o.S2 == slotValue(e, j, RTCM3_S2C, RTCM3_S2P), qPrintable(at + " S2"));
        const bool l1 = o.L1 != 0;
        const bool l2 = o.L2 != 0;
        // Lock time and SNR index are tied to the phase: without one the decoder must report -1
        // and 0, whatever the parser holds for that satellite.
        QCOMPARE(o.lock_timei_L1, l1 ? e.lockTimeL1[j] : -1);
        QCOMPARE(o.lock_timei_L2, l2 ? e.lockTimeL2[j] : -1);
        QCOMPARE(o.SNR1, l1 ? e.snrL1[j] : 0);
        QCOMPARE(o.SNR2, l2 ? e.snrL2[j] : 0);
      }
    }
    // The loop above notices missing observations; this notices surplus ones.
    QCOMPARE(got->obs.size(), k);
    QCOMPARE(got->types, expected->types);
    QCOMPARE(got->descriptors, expected->descriptors);
    QCOMPARE(got->positions.size(), expected->positions.size());
    for (std::size_t i = 0; i < got->positions.size(); ++i) {
      QCOMPARE(got->positions[i].xx, expected->positions[i].xx);
      QCOMPARE(got->positions[i].yy, expected->positions[i].yy);
      QCOMPARE(got->positions[i].zz, expected->positions[i].zz);
      QCOMPARE(got->positions[i].hasHeight, expected->positions[i].hasHeight);
      QCOMPARE(got->positions[i].height, expected->positions[i].height);
      QCOMPARE(got->positions[i].sourceMessage, expected->positions[i].sourceMessage);
    }
    // The decoder must emit newMessage once for each EpochModulo result, and for no other kind of
    // epoch.
    QCOMPARE(got->messages.size(), moduloEpochs);
    // A call reports 0 exactly when its bytes completed an epoch.
    int first = 0;
    for (const auto& call : got->calls) {
      // Each call covers the bytes from first to call.first, both included; chunks of 1, 7 and 130
      // cover 0 to 0, 1 to 7 and 8 to 137. decodedAt also holds the offsets of messages 1019 and
      // 1020, so an ephemeris makes a call report 0 just as an epoch does.
      const bool any = std::any_of(expected->decodedAt.begin(), expected->decodedAt.end(),
                                   [&](int at) { return at >= first && at <= call.first; });
      QVERIFY2(call.second == (any ? 0 : -1),
               qPrintable(QString("bytes %1 to %2: %3").arg(first).arg(call.first).arg(call.second)));
      first = call.first + 1;
    }
  }

  // Observations against convbin's RINEX file, within the messages' resolution.
  void againstConvbin_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<int>("minimumEpochs");
    for (const Recording& r : kRecordings)
      QTest::newRow(r.name) << QString(r.file) << r.start << r.minimumConvbinEpochs;
  }
  void againstConvbin() {
    QFETCH(QString, file);
    QFETCH(QDateTime, start);
    QFETCH(int, minimumEpochs);
    ZEQ_NEED(!QStandardPaths::findExecutable("convbin").isEmpty(), "convbin is not installed (Debian package rtklib)");
    ZEQ_NEED(QFile::exists(dataFile(file)), "recording missing: " + dataFile(file));
    ConvbinComparison result;
    compareWithConvbin(dataFile(file), start, result);
    // Without this the test would go on with a partly filled result after the helper had failed.
    if (QTest::currentTestFailed()) return;
    QVERIFY2(result.epochs >= minimumEpochs, qPrintable(QString("convbin epochs %1").arg(result.epochs)));
  }

  // A station tracking 30 satellites (GPS, SBAS and GLONASS) in one epoch:
  // every one reaches the observations, and matches convbin on the same bytes.
  void thirtySatellitesAgainstConvbin() {
    ZEQ_NEED(!QStandardPaths::findExecutable("convbin").isEmpty(), "convbin is not installed (Debian package rtklib)");
    const QDateTime start(QDate(2020, 1, 25), QTime(2, 16, 18), Qt::UTC);
    setClock(start);
    int week = 0;
    double seconds = 0;
    currentGpsWeekAndSeconds(week, seconds);
    // GLONASS time follows UTC, so the GPS-UTC offset, 18 s on this date, is needed to place both
    // messages in the same epoch.
    const int leap = gpsUtcLeapSeconds(2020, 1, 25);
    QByteArray bytes;
    const int epochCount = 3;
    for (int k = 0; k < epochCount; ++k) {
      const int tow = static_cast<int>(seconds) + k;
      std::vector<Sat> gps, glonass;
      // Numbers from 40 up in the GPS messages stand for SBAS satellites, so this list gives 12
      // GPS and 3 SBAS satellites.
      const int gpsIds[15] = {1, 3, 5, 7, 8, 10, 13, 14, 17, 21, 28, 30, 40, 46, 53};
      for (int i = 0; i < 15; ++i) {
        // Ranges differ by satellite and by epoch, so a mix-up of entries shows as a wrong value.
        // For i = 2 and k = 1, c1 is 20734613.14 m and p2 is 20734615.86 m.
        const double c1 = 20.1e6 + 3.17e5 * i + 612.4 * k + 0.37 * i;
        const double p2 = c1 + 2.5 + 0.11 * i;
        gps.push_back(Enc::satelliteFromMeasurements(gpsIds[i], c1, c1 / kGpsL1Wavelength + 101.25 * i,
                                                     kGpsL1Wavelength, p2, p2 / kGpsL2Wavelength - 77.5 * i,
                                                     kGpsL2Wavelength, 40.25 + i, 31.5 + i * 0.5));
      }
      for (int i = 0; i < 15; ++i) {
        // Gives slots 1 to 11 for i up to 10, then 17 to 20.
        const int slot = 1 + i + (i > 10 ? 5 : 0);
        // Each GLONASS channel has its own frequency, so wavelengths are worked out per satellite.
        // Channels run from -7 to 6, and i = 14 starts again at -7.
        const int channel = i % 14 - 7;
        const double wl1 = glonassL1Wavelength(channel);
        const double wl2 = glonassL2Wavelength(channel);
        const double c1 = 19.3e6 + 4.11e5 * i - 377.1 * k + 0.53 * i;
        const double p2 = c1 + 1.9 + 0.07 * i;
        Sat s = Enc::satelliteFromMeasurements(slot, c1, c1 / wl1 - 55.75 * i, wl1, p2,
                                               p2 / wl2 + 33.25 * i, wl2, 42.5 + i * 0.25,
                                               35 + i * 0.75, true);
        // The message stores the channel as an unsigned number, with -7 sent as 0 and 6 as 13.
        s.channel = channel + 7;
        glonass.push_back(s);
      }
      // GLONASS observations carry the time of the Moscow day, UTC plus 3 hours. For tow 526578:
      // 526578 - 18 + 10800 = 537360, which leaves 18960 s, or 05:16:00.
      const std::uint32_t glonassMs = static_cast<std::uint32_t>(
          ((tow - leap + 3 * 3600) % 86400 + 86400) % 86400) * 1000u;
      bytes += Enc::gpsObservations(1004, static_cast<std::uint32_t>(tow) * 1000u, true, gps);
      bytes += Enc::glonassObservations(1012, glonassMs, false, glonass);
    }
    QTemporaryDir dir;
    const QString path = dir.filePath("thirty.rtcm3");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
    // Closing flushes Qt's write buffer; otherwise convbin, a separate process, could read a
    // shortened file.
    f.close();

    ConvbinComparison result;
    compareWithConvbin(path, start, result);
    if (QTest::currentTestFailed()) return;
    QCOMPARE(result.epochs, epochCount);
    QCOMPARE(result.ours.size(), 30 * epochCount);
    // A total of 90 could hide an uneven split such as 29 and 31, so each epoch is counted
    // separately. Seconds alone tell the epochs apart, since all three lie in one week.
    QMap<double, int> perEpoch;
    for (const t_obsInternal& o : result.ours) ++perEpoch[o.GPSWeeks];
    QCOMPARE(perEpoch.size(), epochCount);
    for (int count : perEpoch) QCOMPARE(count, 30);
    // convbin writes all 30 too, so each of them was compared.
    const QMap<char, int> written{{'G', 12 * epochCount}, {'R', 15 * epochCount}, {'S', 3 * epochCount}};
    QCOMPARE(result.peerSatellites, written);
  }

  // The ephemeris of a recording decoded in a stream thread reach the
  // application object in the main thread.
  void ephemerisAcrossThread() {
    const QByteArray bytes = readFile(dataFile("msm-eph-2016-04-06.rtcm3"));
    ZEQ_NEED(!bytes.isEmpty(), "recording msm-eph-2016-04-06.rtcm3 missing");
    setClock(QDateTime(QDate(2016, 4, 6), QTime(20, 38, 30), Qt::UTC));
    const auto expected = parseDirectly(bytes);
    // Fixed counts make sure the reference itself is complete before the decoder is measured
    // against it.
    QCOMPARE(expected->gpsPrns.size(), std::size_t(32));
    QCOMPARE(expected->glonassSlots.size(), std::size_t(24));

    std::vector<int> gpsPrns;
    std::vector<int> glonassSlots;
    QSet<QThread*> receivedIn;
    // With this as context object, a signal emitted in another thread is queued and the lambda
    // runs in the main thread. The vectors therefore need no lock.
    auto a = connect(zeqApp::instance(), &zeqApp::newEphGPS, this, [&](gpsephemeris e) {
      gpsPrns.push_back(e.prn);
      receivedIn.insert(QThread::currentThread());
    });
    auto b = connect(zeqApp::instance(), &zeqApp::newEphGlonass, this, [&](glonassephemeris e) {
      glonassSlots.push_back(e.slotNumber);
      receivedIn.insert(QThread::currentThread());
    });
    Qt::HANDLE decodeThread = nullptr;
    std::unique_ptr<QThread> worker(QThread::create([&] {
      decodeThread = QThread::currentThreadId();
      // Created inside the worker, so the decoder belongs to the thread that calls it.
      RTCM3Decoder decoder(QStringLiteral("EPH2"));
      sendEphemerisToApp(decoder);
      std::vector<std::string> errors;
      for (int pos = 0; pos < bytes.size(); pos += 97)
        decoder.decode(bytes.constData() + pos, std::min<int>(97, bytes.size() - pos), errors);
    }));
    worker->start();
    // Waiting blocks the main thread, so nothing queued for it is delivered yet. It also makes
    // decodeThread readable here, as the worker has finished writing it.
    QVERIFY(worker->wait(60000));
    QVERIFY(decodeThread != QThread::currentThreadId());
    // The records cross to the main thread through its event loop.
    QTRY_VERIFY_WITH_TIMEOUT(gpsPrns.size() == 32 && glonassSlots.size() == 24, 30000);
    // The lambdas refer to local variables, so they are disconnected while those still exist.
    disconnect(a);
    disconnect(b);
    // Compares order as well as content: queued signals arrive in the order in which they were
    // emitted.
    QCOMPARE(gpsPrns, expected->gpsPrns);
    QCOMPARE(glonassSlots, expected->glonassSlots);
    QCOMPARE(receivedIn, QSet<QThread*>{QThread::currentThread()});
  }
};

ZEQ_TEST_MAIN(TestRtcm3DecoderRecordings)

#include "test_rtcm3DecoderRecordings.moc"
