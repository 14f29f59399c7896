/*
 * Feeds RTCM3Decoder with frames made by the test encoders and checks what comes back: the return
 * value, the stream mode, the decoded lists and the emitted signals. Bytes go in through feed(),
 * which copies the decoder's lists into a Call and empties them. The decoder itself keeps its mode
 * and a partial frame from one call to the next, so the order of calls within a test matters.
 * Observation messages carry no week number, so the expected weeks depend on the offline clock,
 * which init() sets again before each test.
 */
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QtTest>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "core/gnssConstants.h"
#include "core/gpsTime.h"
#include "app/zeqApp.h"
#include "support/DecoderToApp.h"
#include "decoders/rtcm3/RTCM3Decoder.h"
#include "decoders/rtcm3/RTCM3coDecoder.h"
#include "support/ClockOrbitTestEncoder.h"
#include "support/GetThreadProbe.h"
#include "support/Rtcm3TestEncoder.h"
#include "support/ZeqTestMain.h"

using Enc = Rtcm3TestEncoder;
using Sat = Rtcm3TestEncoder::Satellite;

namespace {

// Week of the offline clock. The decoder has to take the week of an observation epoch from that
// clock, so the expected GPSWeek values are this week or the one before it.
const int kWeek = 1620;
// Phases in cycles for a path of 21000001 m on L1 and 21000003 m on L2. Both lie within 3 m of the
// L1 range 21000000.12 m used in measurementFields_data(), because RTCM 3 sends a phase as a small
// difference to that range.
const double kL1Cycles = 21000001.0 / kGpsL1Wavelength;
const double kL2Cycles = 21000003.0 / kGpsL2Wavelength;

// The clock stays at this time until it is set again; it does not run on during a test, so
// latencies come out as exact numbers.
void setClock(int week, double seconds) { setOfflineClock(gpsWeekToDateTime(week, seconds)); }

// A null string leaves its key absent, while an empty one stores an empty value, so callers can
// test both cases. The clear() first removes what an earlier row stored.
void setSettings(const QString& messTypes, const QString& perfIntr) {
  QSettings settings;
  settings.clear();
  if (!messTypes.isNull()) settings.setValue(QStringLiteral("messTypes"), messTypes);
  if (!perfIntr.isNull()) settings.setValue(QStringLiteral("perfIntr"), perfIntr);
  settings.sync();
}

// A decoded call: its result and what the lists held afterwards; the lists
// are emptied as the stream thread does.
struct Call {
  // 0 when the bytes held something that counts as decoded, -1 when not, and -99 when feed() found
  // error text left behind.
  int result;
  // Message numbers in order of arrival, including messages that were too short to yield a record.
  QList<int> types;
  QList<t_obsInternal> obs;
  QStringList descriptors;
  QList<t_antennaPosition> positions;
};

// Runs one decode() call and returns a copy of its results. The error list starts with an entry,
// so a decoder that merely adds nothing is caught as well: it has to empty the list, or the result
// becomes -99, which no test expects.
Call feed(RTCM3Decoder& decoder, const QByteArray& bytes) {
  std::vector<std::string> errors{"stale"};
  Call call;
  call.result = decoder.decode(bytes.constData(), bytes.size(), errors);
  if (!errors.empty()) call.result = -99;  // the decoder must leave no error text
  call.types = decoder.decodedTypes;
  for (const t_obs& o : decoder.decodedObs) call.obs.append(o.obsData);
  call.descriptors = decoder.antennaDescriptors;
  call.positions = decoder.antennaPositions;
  decoder.decodedObs.clear();
  decoder.decodedTypes.clear();
  decoder.antennaDescriptors.clear();
  decoder.antennaPositions.clear();
  return call;
}

// Raw message fields, not metres: the L1 range is 1000000 * 0.02 m + 70 * 299792.458 m =
// 21005472.06 m. The lock indicators are parameters so that a test can give each satellite and
// frequency its own value and see where it ends up.
Sat gpsSat(int id, int l1Lock = 100, int l2Lock = 90) {
  Sat s;
  s.id = id;
  s.l1Range = 1000000;
  s.l1Phase = 1234;
  s.l1Lock = l1Lock;
  s.ambiguity = 70;
  s.l1Cnr = 180;
  s.l2Code = 1;
  s.l2Difference = 50;
  s.l2Phase = -2000;
  s.l2Lock = l2Lock;
  s.l2Cnr = 150;
  return s;
}

// One epoch of 1004 messages, complete in itself.
QByteArray gpsEpoch(std::uint32_t ms, const std::vector<Sat>& sats, int type = 1004) {
  // The false clears the flag that announces more messages for the same epoch, so the observations
  // come out in the same decode() call. With true the epoch stays open until a later message ends
  // it.
  return Enc::gpsObservations(type, ms, false, sats);
}

// A correction message of type 4056 with one GPS satellite; epochTime is in seconds of the GPS
// week. The memset matters because the fields not set here go to the encoder as zeros.
QByteArray correctionFrame(int epochTime) {
  auto rec = std::make_unique<ClockOrbitRecord>();
  std::memset(rec.get(), 0, sizeof(ClockOrbitRecord));
  rec->gpsEpochTime = epochTime;
  rec->numberOfGpsSat = 1;
  rec->sat[0].id = 5;
  rec->sat[0].iod = 97;
  rec->sat[0].clock[0] = 5.291;
  rec->sat[0].orbit[0] = 1.201;
  return ClockOrbitTestEncoder::clockOrbitFrame(4056, *rec);
}

// A frame of a message type outside the observation range.
QByteArray typeFrame(int type, int payloadBytes = 8) {
  // The payload needs at least two bytes, as the message number fills the first twelve bits. Type
  // 1005 is 0x3ED and gives the bytes 0x3E and 0xD0; the bits after it stay zero.
  QByteArray payload(payloadBytes, '\0');
  payload[0] = char(type >> 4);
  payload[1] = char((type & 0x0F) << 4);
  return Enc::frame(payload);
}

// Collects the first argument of each recorded signal in the order of emission, so that a test can
// compare the texts and their number in one step.
QByteArrayList texts(const QSignalSpy& spy) {
  QByteArrayList out;
  for (const QList<QVariant>& args : spy) out.append(args.at(0).toByteArray());
  return out;
}

}  // namespace

Q_DECLARE_METATYPE(std::vector<Sat>)

class TestRtcm3Decoder : public QObject {
  Q_OBJECT
 private slots:
  // Qt Test calls this before each test function and again before each data row, so a clock or
  // setting changed by one row does not reach the next. At 200000 s the epochs around 199000 s
  // used below lie about 1000 s in the past.
  void init() {
    setSettings(QString(), QString());
    setClock(kWeek, 200000);
  }

  // Bytes without a frame leave the mode unknown; the first decoded epoch sets it to observations,
  // and a later correction frame must not change it.
  void observationStreamKeepsItsMode() {
    RTCM3Decoder decoder(QStringLiteral("OBS1"));
    QSignalSpy lines(decoder.correctionDecoder(), &RTCM3coDecoder::newCorrLine);
    QCOMPARE(feed(decoder, QByteArray("no frame here")).result, -1);
    QCOMPARE(decoder.currentMode(), int(RTCM3Decoder::modeUnknown));
    const Call first = feed(decoder, gpsEpoch(199000000, {gpsSat(5)}));
    QCOMPARE(first.result, 0);
    QCOMPARE(first.obs.size(), 1);
    QCOMPARE(decoder.currentMode(), int(RTCM3Decoder::modeObservations));
    // Corrections in an observation stream no longer reach their decoder.
    const Call later = feed(decoder, correctionFrame(199001));
    QCOMPARE(later.result, -1);
    // The frame is still parsed and listed by its type, although it gives -1 and no correction
    // line.
    QCOMPARE(later.types, QList<int>{4056});
    QCOMPARE(lines.count(), 0);
    QCOMPARE(decoder.currentMode(), int(RTCM3Decoder::modeObservations));
  }

  // A correction stream: its other frames are parsed only for the message
  // type scan of this station or of all stations (exact spelling).
  void correctionStream_data() {
    // The text goes to the decoder's constructor. Null and empty both mean no scan, and only "ALL"
    // or the exact station name "CORR1" turns it on.
    QTest::addColumn<QString>("messTypes");
    QTest::addColumn<bool>("parsed");
    QTest::newRow("no setting") << QString() << false;
    QTest::newRow("empty") << QString("") << false;
    QTest::newRow("ALL") << QString("ALL") << true;
    QTest::newRow("this station") << QString("CORR1") << true;
    QTest::newRow("other station") << QString("CORR2") << false;
    QTest::newRow("all in lower case") << QString("all") << false;
    QTest::newRow("station in lower case") << QString("corr1") << false;
  }
  void correctionStream() {
    QFETCH(QString, messTypes);
    QFETCH(bool, parsed);
    RTCM3Decoder decoder(QStringLiteral("CORR1"), messTypes);
    QSignalSpy lines(decoder.correctionDecoder(), &RTCM3coDecoder::newCorrLine);
    // The frame split across two calls: nothing decoded in the first.
    const QByteArray frame = correctionFrame(199000);
    // The decoder must hold these ten bytes itself, since the second call passes only the rest of
    // the frame.
    QCOMPARE(feed(decoder, frame.left(10)).result, -1);
    QCOMPARE(decoder.currentMode(), int(RTCM3Decoder::modeUnknown));
    const Call first = feed(decoder, frame.mid(10));
    QCOMPARE(first.result, 0);
    QCOMPARE(decoder.currentMode(), int(RTCM3Decoder::modeCorrections));
    QCOMPARE(lines.count(), 1);
    QCOMPARE(first.types, parsed ? QList<int>{4056} : QList<int>{});

    // Three frames in one call. The correction frame makes the result 0 with or without a scan,
    // while the reference point and the observations around it leave a trace only when the scan is
    // on. The expected types also fix the order of arrival.
    const Call mixed = feed(decoder, Enc::referencePoint(1, 2, 3) + correctionFrame(199001) +
                                         gpsEpoch(199001000, {gpsSat(5)}));
    QCOMPARE(mixed.result, 0);
    QCOMPARE(lines.count(), 2);
    QCOMPARE(mixed.types, parsed ? (QList<int>{1005, 4056, 1004}) : QList<int>{});
    QCOMPARE(mixed.positions.size(), parsed ? 1 : 0);
    QCOMPARE(decoder.currentMode(), int(RTCM3Decoder::modeCorrections));
  }

  // Antenna messages alone decode nothing that counts, but are passed on.
  void antennaMessages_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("descriptor");
    QTest::addColumn<bool>("hasHeight");
    QTest::newRow("1005") << Enc::referencePoint(4581694.6288, 556114.3725, 4389358.4678) << 1005
                          << QString() << false;
    // The extra height argument turns the message into a 1006. The coordinates and the height are
    // whole multiples of 0.0001 m, the step of these messages, so they survive encoding without
    // rounding.
    QTest::newRow("1006") << Enc::referencePoint(4581694.6288, 556114.3725, 4389358.4678, 0.0349)
                          << 1006 << QString() << true;
    QTest::newRow("1007") << Enc::antennaDescriptor(1007, "ASH701945E_M    NONE") << 1007
                          << QString("ASH701945E_M    NONE") << false;
    QTest::newRow("1008") << Enc::antennaDescriptor(1008, "TRM55971.00", "12345") << 1008
                          << QString("TRM55971.00") << false;
    QTest::newRow("1033") << Enc::antennaDescriptor(1033, "LEIAR25.R4      LEIT") << 1033
                          << QString("LEIAR25.R4      LEIT") << false;
    // The single byte 0xE9 is a letter in Latin-1 but not valid UTF-8 by itself, so this row
    // breaks if the descriptor is read as UTF-8.
    QTest::newRow("1033 8-bit text") << Enc::antennaDescriptor(1033, "ANT\xe9") << 1033
                                     << QString::fromLatin1("ANT\xe9") << false;
  }
  void antennaMessages() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, type);
    QFETCH(QString, descriptor);
    QFETCH(bool, hasHeight);
    RTCM3Decoder decoder(QStringLiteral("ANT1"));
    const Call call = feed(decoder, bytes);
    // The result is -1 and the mode stays unknown even though the lists are filled; a caller
    // cannot tell from the result alone that a position or descriptor arrived.
    QCOMPARE(call.result, -1);
    QCOMPARE(decoder.currentMode(), int(RTCM3Decoder::modeUnknown));
    QCOMPARE(call.types, QList<int>{type});
    QVERIFY(call.obs.isEmpty());
    if (type == 1005 || type == 1006) {
      QCOMPARE(call.positions.size(), 1);
      const t_antennaPosition& p = call.positions[0];
      QVERIFY(std::fabs(p.xx - 4581694.6288) < 1e-6);
      QVERIFY(std::fabs(p.yy - 556114.3725) < 1e-6);
      QVERIFY(std::fabs(p.zz - 4389358.4678) < 1e-6);
      QCOMPARE(p.refPoint, 0);
      // The flag separates a message without a height from one with a height, since the height
      // field reads 0 for a 1005.
      QCOMPARE(p.hasHeight, hasHeight);
      QVERIFY(std::fabs(p.height - (hasHeight ? 0.0349 : 0.0)) < 1e-9);
      QCOMPARE(p.sourceMessage, type);
      QVERIFY(call.descriptors.isEmpty());
    } else {
      QVERIFY(call.positions.isEmpty());
      QCOMPARE(call.descriptors, QStringList{descriptor});
    }
  }

  // A message shorter than its fields counts as received but leaves no stale
  // record behind it.
  void droppedMessages_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("type");
    QTest::newRow("1005 cut short") << typeFrame(1005, 10) << 1005;
    // Message number and station ID, 12 bits each, use up the three bytes, so the length of the
    // descriptor would have to be read beyond the payload.
    QTest::newRow("1033 count past payload") << typeFrame(1033, 3) << 1033;
    QTest::newRow("1019 cut short") << typeFrame(1019, 20) << 1019;
    QTest::newRow("1020 cut short") << typeFrame(1020, 20) << 1020;
  }
  void droppedMessages() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, type);
    RTCM3Decoder decoder(QStringLiteral("DROP"));
    QSignalSpy gps(&decoder, &RTCM3Decoder::newGPSEph);
    QSignalSpy glonass(&decoder, &RTCM3Decoder::newGlonassEph);
    // Good records first, so that a stale one would show.
    feed(decoder, Enc::referencePoint(1, 2, 3) + Enc::antennaDescriptor(1033, "OLD"));
    const Call call = feed(decoder, bytes);
    QCOMPARE(call.result, -1);
    QCOMPARE(call.types, QList<int>{type});
    QVERIFY(call.positions.isEmpty());
    QVERIFY(call.descriptors.isEmpty());
    // Counts cannot be negative, so a sum of 0 proves that neither signal was emitted.
    QCOMPARE(gps.count() + glonass.count(), 0);
  }

  // Epochs of messages without ambiguity are known only modulo one
  // light-millisecond: logged once per epoch, still observed.
  void moduloEpochs_data() {
    // 1001 and 1003 have no ambiguity field. A 1004 has one, but if it is 0 for the satellites of
    // the epoch, the epoch counts as modulo too, as the last row shows.
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("ambiguity");
    QTest::addColumn<bool>("modulo");
    QTest::newRow("1001") << 1001 << 0 << true;
    QTest::newRow("1003") << 1003 << 0 << true;
    QTest::newRow("1002") << 1002 << 70 << false;
    QTest::newRow("1004") << 1004 << 70 << false;
    QTest::newRow("1004 without ambiguity") << 1004 << 0 << true;
  }
  void moduloEpochs() {
    QFETCH(int, type);
    QFETCH(int, ambiguity);
    QFETCH(bool, modulo);
    RTCM3Decoder decoder(QStringLiteral("MOD1"));
    QSignalSpy log(&decoder, &RTCM3Decoder::newMessage);
    Sat a = gpsSat(5), b = gpsSat(12);
    a.ambiguity = b.ambiguity = ambiguity;
    // Two epochs of two satellites give four observations but at most two log lines, which shows
    // that the line is logged per epoch and not per satellite.
    const Call call = feed(decoder, Enc::gpsObservations(type, 199000000, false, {a, b}) +
                                        Enc::gpsObservations(type, 199001000, false, {a, b}));
    QCOMPARE(call.result, 0);
    QCOMPARE(call.obs.size(), 4);
    const QByteArray line = "MOD1: No valid RINEX! All values are modulo 299792.458!";
    QCOMPARE(texts(log), modulo ? (QByteArrayList{line, line}) : QByteArrayList{});
    // With ambiguity 70 the range is 21005472.06 m, with 0 it is the bare 20000 m.
    QVERIFY(std::fabs(call.obs[0].C1 - (1000000 * 0.02 + ambiguity * 299792.458)) < 1e-6);
  }

  // Satellite numbering and lock times per system: GPS 5, GLONASS 5 and
  // SBAS 120 keep their own lock indicators.
  void satellites_data() {
    QTest::addColumn<bool>("glonass");
    QTest::addColumn<int>("id");
    QTest::addColumn<char>("system");
    QTest::addColumn<int>("number");
    QTest::newRow("GPS 5") << false << 5 << 'G' << 5;
    QTest::newRow("GPS 32") << false << 32 << 'G' << 32;
    QTest::newRow("GLONASS 5") << true << 5 << 'R' << 5;
    QTest::newRow("GLONASS 24") << true << 24 << 'R' << 24;
    // SBAS satellites travel in GPS messages under the IDs from 40 on. ID 40 is PRN 120 and is
    // stored as number 20, the PRN less 100.
    QTest::newRow("SBAS 120") << false << 40 << 'S' << 20;
    QTest::newRow("SBAS 138") << false << 58 << 'S' << 38;
    // Reserved GPS IDs stay GPS satellites, 38 and 39 too (they are no
    // GLONASS slots).
    QTest::newRow("GPS ID 33") << false << 33 << 'G' << 33;
    QTest::newRow("GPS ID 37") << false << 37 << 'G' << 37;
    QTest::newRow("GPS ID 38") << false << 38 << 'G' << 38;
    QTest::newRow("GPS ID 39") << false << 39 << 'G' << 39;
  }
  // Sends two epochs one second apart, the other system first, so that the satellite under test is
  // the second observation. Lock indicators kept by ID alone would mix 11 and 12 with 55 and 66.
  // For IDs above 24 the GLONASS satellite takes slot 24, the highest one used here.
  void satellites() {
    QFETCH(bool, glonass);
    QFETCH(int, id);
    QFETCH(char, system);
    QFETCH(int, number);
    RTCM3Decoder decoder(QStringLiteral("SAT1"));
    // The same ID in the other system first, with other lock times.
    Sat other = gpsSat(glonass ? id : std::min(id, 24), 11, 12);
    Sat sat = gpsSat(id, 55, 66);
    other.channel = sat.channel = 9;
    QByteArray bytes;
    // GLONASS ms of day: 200000 s of week is day 2, 07:33:20 GPS.
    const std::uint32_t gloMs = (200000 - 2 * 86400 + 3 * 3600 - 15) * 1000u;
    // gloMs is 37985000, or 10:33:05 in GLONASS time, which runs three hours ahead of UTC; UTC was
    // 15 s behind GPS time in this week. It is thus the same instant as second 200000 of the GPS
    // week.
    if (glonass) {
      bytes = gpsEpoch(199999000, {other}) + Enc::glonassObservations(1012, gloMs, false, {sat});
    } else {
      bytes = Enc::glonassObservations(1012, gloMs - 1000, false, {other}) +
              gpsEpoch(200000000, {sat});
    }
    const Call call = feed(decoder, bytes);
    QCOMPARE(call.result, 0);
    QCOMPARE(call.obs.size(), 2);
    const t_obsInternal& o = call.obs[1];
    QCOMPARE(o.satSys, system);
    QCOMPARE(o.satNum, number);
    QCOMPARE(o.lock_timei_L1, 55);
    QCOMPARE(o.lock_timei_L2, 66);
    // The slot field stays 0 even though channel 9 was set above, and the slip counters stay at
    // -1: these messages carry lock indicators instead of slip counts.
    QCOMPARE(o.slot, 0);
    QCOMPARE(o.slip_cnt_L1, -1);
    QCOMPARE(o.slip_cnt_L2, -1);
    QCOMPARE(o.flags, 0);
    QCOMPARE(o.StatID[0], '\0');
  }

  // An epoch of 64 entries across GPS and GLONASS messages: every entry
  // becomes an observation of its own system and number.
  void epochOfSixtyFourEntries() {
    // 31 + 9 + 24 entries make 64. GPS needs two messages because the satellite count of a message
    // has only five bits, so 31 is its maximum.
    RTCM3Decoder decoder(QStringLiteral("SAT64"));
    std::vector<Sat> gps, gpsAndSbas, glonass;
    for (int i = 1; i <= 31; ++i) gps.push_back(gpsSat(i, i));
    gpsAndSbas.push_back(gpsSat(32, 32));
    for (int i = 40; i <= 47; ++i) gpsAndSbas.push_back(gpsSat(i, i));
    for (int i = 1; i <= 24; ++i) glonass.push_back(gpsSat(i, 100 + i));
    const std::uint32_t gloMs = (200000 - 2 * 86400 + 3 * 3600 - 15) * 1000u;
    // The first two messages announce more to come and the third does not, so the three build one
    // epoch that is complete within this call.
    const Call call = feed(decoder, Enc::gpsObservations(1004, 200000000, true, gps) +
                                        Enc::gpsObservations(1004, 200000000, true, gpsAndSbas) +
                                        Enc::glonassObservations(1012, gloMs, false, glonass));
    QCOMPARE(call.result, 0);
    QCOMPARE(call.obs.size(), 64);
    QStringList got, expected;
    // The observations must come in the order of the messages. Each entry has its own L1 lock
    // value, the ID for GPS and SBAS and 100 plus the slot for GLONASS, so a swapped or
    // overwritten entry shows up in the text.
    for (int i = 1; i <= 32; ++i) expected << QString("G%1 %2").arg(i).arg(i);
    for (int i = 40; i <= 47; ++i) expected << QString("S%1 %2").arg(i + 80 - 100).arg(i);
    for (int i = 1; i <= 24; ++i) expected << QString("R%1 %2").arg(i).arg(100 + i);
    for (const t_obsInternal& o : call.obs) {
      got << QString("%1%2 %3").arg(o.satSys).arg(o.satNum).arg(o.lock_timei_L1);
      // The GLONASS entries must carry the same GPS week and second, although their message gives
      // a time of day.
      QCOMPARE(o.GPSWeek, kWeek);
      QCOMPARE(o.GPSWeeks, 200000.0);
      QVERIFY(o.C1 > 0 && o.P2 > 0 && o.L1 != 0 && o.L2 != 0);
    }
    QCOMPARE(got, expected);
  }

  // Lock times belong to their own epoch, not to the message that closed it.
  void lockTimesOfTheirEpoch() {
    // With the flag for more messages set in each one, an epoch ends only when a message with a
    // new time arrives. The second message closes the first epoch and the third closes the second;
    // the third epoch stays open, hence two observations. Lock values taken from the closing
    // message would give 20 instead of 10.
    RTCM3Decoder decoder(QStringLiteral("LOCK"));
    const QByteArray bytes = Enc::gpsObservations(1004, 199000000, true, {gpsSat(5, 10, 11)}) +
                             Enc::gpsObservations(1004, 199001000, true, {gpsSat(5, 20, 21)}) +
                             Enc::gpsObservations(1004, 199002000, true, {gpsSat(5, 30, 31)});
    const Call call = feed(decoder, bytes);
    QCOMPARE(call.obs.size(), 2);
    QCOMPARE(call.obs[0].GPSWeeks, 199000.0);
    QCOMPARE(call.obs[0].lock_timei_L1, 10);
    QCOMPARE(call.obs[0].lock_timei_L2, 11);
    QCOMPARE(call.obs[1].lock_timei_L1, 20);
    QCOMPARE(call.obs[1].lock_timei_L2, 21);
  }

  // Which record fields a satellite's data fill: C/A or P code, invalid
  // phases and ranges, signal strengths.
  void measurementFields_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<Sat>("sat");
    QTest::addColumn<QString>("present");  // fields that must be non-zero
    const Sat ca = Enc::satelliteFromMeasurements(7, 21000000.12, kL1Cycles, kGpsL1Wavelength, 21000005.4,
                                                  kL2Cycles, kGpsL2Wavelength, 30.0, 25.5);
    Sat p = ca;
    // Code 1 means P code on L1 and moves the range from C1 to P1; on L2 it is code 0 that moves
    // it from P2 to C2.
    p.l1Code = 1;
    Sat l2ca = ca;
    l2ca.l2Code = 0;
    Sat noL1 = ca;
    noL1.l1Phase = Enc::invalidPhase;
    Sat noL2Range = ca;
    noL2Range.l2Difference = Enc::invalidL2Difference;
    Sat noL2Phase = ca;
    noL2Phase.l2Phase = Enc::invalidPhase;
    Sat weak = ca;
    weak.l1Cnr = 0;
    weak.l2Cnr = 0;
    QTest::newRow("C/A on L1, P on L2") << 1004 << ca << "C1 L1 P2 L2 S1 S2";
    QTest::newRow("P-code on L1") << 1004 << p << "P1 L1 P2 L2 S1 S2";
    QTest::newRow("C/A on L2") << 1004 << l2ca << "C1 L1 C2 L2 S1 S2";
    // The two frequencies differ here: an invalid L1 phase also drops the L1 range, while an
    // invalid L2 phase, two rows below, leaves P2 in place. The signal strength stays in both
    // cases.
    QTest::newRow("L1 phase invalid") << 1004 << noL1 << "P2 L2 S1 S2";
    QTest::newRow("L2 range invalid") << 1004 << noL2Range << "C1 L1 L2 S1 S2";
    QTest::newRow("L2 phase invalid") << 1004 << noL2Phase << "C1 L1 P2 S1 S2";
    QTest::newRow("no strengths") << 1004 << weak << "C1 L1 P2 L2";
    // The same satellite record is used, but a 1002 has no L2 fields, so the L2 values have to
    // stay at zero.
    QTest::newRow("1002") << 1002 << ca << "C1 L1 S1";
    QTest::newRow("1002 P-code") << 1002 << p << "P1 L1 S1";
  }
  void measurementFields() {
    QFETCH(int, type);
    QFETCH(Sat, sat);
    QFETCH(QString, present);
    RTCM3Decoder decoder(QStringLiteral("MEAS"));
    const Call call = feed(decoder, Enc::gpsObservations(type, 199000000, false, {sat}));
    QCOMPARE(call.obs.size(), 1);
    const t_obsInternal& o = call.obs[0];
    const QStringList want = present.split(' ');
    const struct {
      const char* name;
      double value;
      double expected;
      // Half the 0.02 m step for ranges. For phases the step of 0.0005 m is about 0.0026 cycles on
      // L1, so 0.003 covers it. 30.0 and 25.5 are whole multiples of the 0.25 step and must come
      // back exactly.
      double tolerance;
    } fields[] = {
        {"C1", o.C1, 21000000.12, 0.01},   {"P1", o.P1, 21000000.12, 0.01},
        {"C2", o.C2, 21000005.4, 0.01},    {"P2", o.P2, 21000005.4, 0.01},
        {"L1", o.L1, kL1Cycles, 0.003},    {"L2", o.L2, kL2Cycles, 0.003},
        {"S1", o.S1, 30.0, 1e-9},          {"S2", o.S2, 25.5, 1e-9},
    };
    for (const auto& f : fields) {
      if (want.contains(QLatin1String(f.name))) {
        QVERIFY2(std::fabs(f.value - f.expected) < f.tolerance,
                 qPrintable(QString("%1 = %2").arg(f.name).arg(f.value, 0, 'f', 4)));
      } else {
        // Fields not named in the row are compared with exactly 0, the mark for a missing
        // measurement, so a value stored in the wrong field fails as well.
        QVERIFY2(f.value == 0, qPrintable(QString("%1 = %2, not 0").arg(f.name).arg(f.value)));
      }
    }
    // Strength digits and lock times come with the phase they belong to.
    const bool l1 = want.contains("L1");
    const bool l2 = want.contains("L2");
    // Without a valid phase the lock indicator is -1, not 0, because 0 is a possible indicator
    // value. The digits 7 and 6 belong to the strengths 30.0 and 25.5; a strength of 0 gives the
    // digit 0.
    QCOMPARE(o.lock_timei_L1, l1 ? sat.l1Lock : -1);
    QCOMPARE(o.lock_timei_L2, l2 ? sat.l2Lock : -1);
    QCOMPARE(o.SNR1, l1 && sat.l1Cnr ? 7 : 0);
    QCOMPARE(o.SNR2, l2 && sat.l2Cnr ? 6 : 0);
  }

  void epochTime_data() {
    QTest::addColumn<double>("clockSeconds");
    QTest::addColumn<quint32>("epochMs");
    QTest::addColumn<int>("week");
    QTest::addColumn<double>("seconds");
    QTest::newRow("milliseconds kept") << 123000.0 << quint32(123456789) << kWeek << 123456.789;
    QTest::newRow("start of week") << 10.0 << quint32(1000) << kWeek << 1.0;
    // The clock stands 10 s into the week. Read in the same week, this epoch would lie almost
    // seven days ahead; in the week before, it is only about 10 s old, so that week must be
    // chosen.
    QTest::newRow("end of the week before") << 10.0 << quint32(604799999) << kWeek - 1
                                            << 604799.999;
  }
  void epochTime() {
    QFETCH(double, clockSeconds);
    QFETCH(quint32, epochMs);
    QFETCH(int, week);
    QFETCH(double, seconds);
    setClock(kWeek, clockSeconds);
    RTCM3Decoder decoder(QStringLiteral("TIME"));
    const Call call = feed(decoder, gpsEpoch(epochMs, {gpsSat(3)}));
    QCOMPARE(call.obs.size(), 1);
    QCOMPARE(call.obs[0].GPSWeek, week);
    QVERIFY(std::fabs(call.obs[0].GPSWeeks - seconds) < 1e-9);
  }

  // Frames of the types 1 and 2 share their numbers with the epoch results.
  void typeOneOrTwoIsNoEpoch_data() {
    QTest::addColumn<int>("type");
    QTest::newRow("1") << 1;
    QTest::newRow("2") << 2;
  }
  void typeOneOrTwoIsNoEpoch() {
    QFETCH(int, type);
    RTCM3Decoder decoder(QStringLiteral("TYPE"));
    QSignalSpy log(&decoder, &RTCM3Decoder::newMessage);
    // A complete epoch comes first, so that there is an observation which could wrongly be given
    // out again if the type number were taken for an epoch result.
    QCOMPARE(feed(decoder, gpsEpoch(199000000, {gpsSat(3)})).obs.size(), 1);
    const Call call = feed(decoder, typeFrame(type));
    QCOMPARE(call.result, -1);
    QVERIFY(call.obs.isEmpty());
    QCOMPARE(call.types, QList<int>{type});
    QCOMPARE(log.count(), 0);
  }

  void ephemerisMessages() {
    RTCM3Decoder decoder(QStringLiteral("EPH1"));
    // Ephemerides are checked at the application object and not at the decoder, so this link has
    // to be made before the first frame is fed.
    sendEphemerisToApp(decoder);
    QList<gpsephemeris> gps;
    QList<glonassephemeris> glonass;
    auto a = connect(zeqApp::instance(), &zeqApp::newEphGPS, this,
                     [&](gpsephemeris e) { gps.append(e); });
    auto b = connect(zeqApp::instance(), &zeqApp::newEphGlonass, this,
                     [&](glonassephemeris e) { glonass.append(e); });
    gpsephemeris ge;
    ge.prn = 17;
    ge.gpsWeek = kWeek;
    ge.IODE = 33;
    ge.IODC = 33;
    ge.TOE = ge.TOC = 201600;
    ge.sqrtA = 5153.6;
    glonassephemeris re;
    re.slotNumber = 9;
    re.frequencyNumber = -2;
    re.tb = 900;
    re.xPos = 12345.5;
    const QByteArray bytes = Enc::gpsEphemeris(ge);
    QCOMPARE(feed(decoder, bytes.left(7)).result, -1);
    const Call first = feed(decoder, bytes.mid(7));
    // Unlike the antenna messages, an ephemeris alone counts as decoded and also sets the
    // observation mode.
    QCOMPARE(first.result, 0);
    QCOMPARE(first.types, QList<int>{1019});
    QCOMPARE(decoder.currentMode(), int(RTCM3Decoder::modeObservations));
    QCOMPARE(feed(decoder, Enc::glonassEphemeris(re)).result, 0);
    // The lambdas refer to the local lists, and the connections would outlast this function, so
    // they have to be cut before it returns.
    disconnect(a);
    disconnect(b);
    QCOMPARE(gps.size(), 1);
    QCOMPARE(gps[0].prn, 17);
    QCOMPARE(gps[0].gpsWeek, kWeek);
    QCOMPARE(gps[0].IODE, 33);
    QCOMPARE(glonass.size(), 1);
    QCOMPARE(glonass[0].slotNumber, 9);
    QCOMPARE(glonass[0].frequencyNumber, -2);
  }

  void reportInterval_data() {
    QTest::addColumn<QString>("perfIntr");
    QTest::addColumn<int>("interval");
    QTest::newRow("absent") << QString() << 0;
    QTest::newRow("empty") << QString("") << 0;
    QTest::newRow("1 min") << QString("1 min") << 60;
    QTest::newRow("5 min") << QString("5 min") << 300;
    QTest::newRow("15 min") << QString("15 min") << 900;
    QTest::newRow("1 hour") << QString("1 hour") << 3600;
    QTest::newRow("6 hours") << QString("6 hours") << 21600;
    QTest::newRow("1 day") << QString("1 day") << 86400;
    // A text outside the known choices gives one day, not 0; only an absent or empty setting turns
    // the reports off.
    QTest::newRow("2 hours") << QString("2 hours") << 86400;
  }
  // The interval of the decoder a stream makes.
  void reportInterval() {
    QFETCH(QString, perfIntr);
    QFETCH(int, interval);
    // The setting must be stored before the stream is made, because the decoder gets its interval
    // on creation. The input file can stay empty, as no data are decoded here.
    setSettings(QString(), perfIntr);
    QTemporaryFile input;
    QVERIFY(input.open());
    GetThreadProbe stream(QFile::encodeName(input.fileName()), "RTCM_3");
    QCOMPARE(stream.initRun(), 0);
    auto* decoder = dynamic_cast<RTCM3Decoder*>(stream.streamDecoder());
    QVERIFY(decoder);
    QCOMPARE(decoder->reportInterval(), interval);
  }

  // Correction epochs one a second from 10 s: reports at each minute; gaps
  // only once the mean step of an earlier interval is known.
  void latencyReports_data() {
    QTest::addColumn<QString>("perfIntr");
    QTest::addColumn<QByteArrayList>("reports");
    // The clock stands at 1000 s, so epoch e has the latency 1000 - e. The first minute holds
    // epochs 10 to 59 with latencies 990 to 941, mean 965.5. The rms is the spread about that
    // mean: for 50 values one second apart it is 14.43. The third minute lacks epoch 150, hence 59
    // epochs and one gap.
    QTest::newRow("1 min") << QString("1 min")
                           << QByteArrayList{
                                  "LAT1: Mean latency 965.5 sec, min 941, max 990, rms 14.43, 50 epochs",
                                  "LAT1: Mean latency 910.5 sec, min 881, max 940, rms 17.31, 60 epochs",
                                  "LAT1: Mean latency 850.5 sec, min 821, max 880, rms 17.46, 59 epochs, 1 gaps"};
    QTest::newRow("no report interval") << QString() << QByteArrayList{};
  }
  void latencyReports() {
    QFETCH(QString, perfIntr);
    QFETCH(QByteArrayList, reports);
    setClock(kWeek, 1000);
    RTCM3Decoder decoder(QStringLiteral("LAT1"), QString(), zeqLatencyStats::intervalFromPerfIntr(perfIntr));
    QSignalSpy log(&decoder, &RTCM3Decoder::newMessage);
    // The loop runs to 180 because a minute is reported when the first epoch of the next one
    // arrives; ending at 179 would lose the third report.
    for (int e = 10; e <= 180; ++e) {
      if (e == 150) continue;
      // Every epoch sent twice: it counts once.
      QCOMPARE(feed(decoder, correctionFrame(e) + correctionFrame(e)).result, 0);
    }
    QCOMPARE(texts(log), reports);
  }

  // Around the end of the week the current time is moved next to the epoch.
  void latencyAtWeekEnd_data() {
    QTest::addColumn<double>("now");
    QTest::addColumn<int>("epoch");
    QTest::addColumn<int>("next");
    QTest::addColumn<QByteArray>("report");
    // Now is 20 s and the epoch 604790 s. Moved one week of 604800 s on, now becomes 604820 s and
    // the latency 30 s. In the other row now moves back to -10 s, which gives -30 s.
    QTest::newRow("epoch before the week's end")
        << 20.0 << 604790 << 5 << QByteArray("END1: Mean latency 30 sec, min 30, max 30, rms 0, 1 epochs");
    QTest::newRow("epoch after the week's start")
        << 604790.0 << 20 << 60 << QByteArray("END1: Mean latency -30 sec, min -30, max -30, rms 0, 1 epochs");
  }
  void latencyAtWeekEnd() {
    QFETCH(double, now);
    QFETCH(int, epoch);
    QFETCH(int, next);
    QFETCH(QByteArray, report);
    setClock(kWeek, now);
    RTCM3Decoder decoder(QStringLiteral("END1"), QString(), 60);
    QSignalSpy log(&decoder, &RTCM3Decoder::newMessage);
    // The first epoch alone reports nothing. The next one lies in another minute and triggers the
    // report, but its own latency is not part of it, so the text speaks of one epoch.
    QCOMPARE(feed(decoder, correctionFrame(epoch)).result, 0);
    QCOMPARE(log.count(), 0);
    QCOMPARE(feed(decoder, correctionFrame(next)).result, 0);
    QCOMPARE(texts(log), QByteArrayList{report});
  }
};

ZEQ_TEST_MAIN(TestRtcm3Decoder)

#include "test_rtcm3Decoder.moc"
