/*
 * Feeds encoded orbit, clock and bias messages to RTCM3coDecoder and checks the text lines it
 * emits, its return values and the epochs it lists. The tests build whole, damaged or split
 * frames, pass them through feed and watch newCorrLine with a QSignalSpy. The messages carry only
 * a time of week or a second of the day, so the full time depends on the offline clock, which has
 * to be set before a frame is decoded. The later tests check that placement at day and week
 * changes, over a long recording and after a silence.
 */
#include <QtTest>
#include <cstring>
#include <memory>

#include "core/gpsTime.h"
#include "app/zeqApp.h"
#include "decoders/rtcm3/RTCM3coDecoder.h"
#include "support/ClockOrbitTestEncoder.h"
#include "support/CorrectionFrames.h"
#include "support/ZeqTestMain.h"

using Enc = ClockOrbitTestEncoder;

namespace {

// Builds a message with one code bias for each satellite in ids. Type 4055 is the GLONASS one; its
// satellites start at kClockOrbitGlonassOffset in the shared array and have their own count and
// epoch time. An epoch or count in the fields of the other system would not belong to the
// satellites written here.
QByteArray biasFrame(int type, int epochTime, const QList<int>& ids) {
  auto rec = std::make_unique<BiasRecord>();
  std::memset(rec.get(), 0, sizeof(BiasRecord));
  const bool glonass = type == 4055;
  const int first = glonass ? kClockOrbitGlonassOffset : 0;
  (glonass ? rec->glonassEpochTime : rec->gpsEpochTime) = epochTime;
  (glonass ? rec->numberOfGlonassSat : rec->numberOfGpsSat) = ids.size();
  for (int i = 0; i < ids.size(); ++i) {
    rec->sat[first + i].id = ids[i];
    rec->sat[first + i].numberOfCodeBiases = 1;
    rec->sat[first + i].biases[0] = {2, 1.25f};
  }
  return Enc::biasFrame(type, *rec);
}

// The text expected for kExampleSat, exact to the last blank. The number 5.291 is the clock value
// and the three after it are the orbit values, which the tests of separate orbit and clock
// messages show by zeroing one or the other.
const char* const kExampleLine = "1490 115710.0 G05    97      5.291      1.201   -1.964    0.821";

// Takes the time in the form in which the expected lines give it; the seconds count from the start
// of the GPS week.
void setClock(int week, double seconds) { setOfflineClock(gpsWeekToDateTime(week, seconds)); }
// Returns 0 when the bytes completed at least one message the decoder accepts and -1 when they did
// not, as the tests below expect. The list starts with an entry so that a decoder which leaves it
// untouched is noticed, and 99 differs from both results.
int feed(RTCM3coDecoder& decoder, const QByteArray& bytes) {
  std::vector<std::string> errors{"left over"};
  const int result = decoder.decode(bytes.constData(), bytes.size(), errors);
  if (!errors.empty()) return 99;  // the decoder must empty the error list
  return result;
}

// The first argument of the signal is the line; the station name and the time follow it.
QStringList lines(const QSignalSpy& spy) {
  QStringList out;
  for (const QList<QVariant>& args : spy) out << args.at(0).toString();
  return out;
}


}  // namespace

class TestRtcm3coDecoder : public QObject {
  Q_OBJECT
 private slots:
  void init();
  void exampleLine();
  void lineColumns_data();
  void lineColumns();
  void orbitAndClockOfOneEpoch();
  void frameSplitAcrossCalls();
  void otherBytesAreSkipped();
  void falseFrameStartWaitsForItsLength();
  void refusedMessagesAreDropped_data();
  void refusedMessagesAreDropped();
  void biasMessages();
  void correctionEpochs_data();
  void correctionEpochs();
  void placement_data();
  void placement();
  void placementThroughDecode_data();
  void placementThroughDecode();
  void multiDayOfflineRecording();
  void runningClockAfterOutage();

 private:
  QTemporaryDir dir;
};

// Qt Test calls this before every test and every data row, so a clock moved by one test does not
// reach the next.
void TestRtcm3coDecoder::init() {
  setCorrectionSettings(QString());
  setClock(1490, 115715);
}

void TestRtcm3coDecoder::exampleLine() {
  // The formatting is checked directly first and then once more through a decoded frame, so a
  // failure shows whether the text or the decoding is at fault.
  const ClockOrbitSat sat = record(false, 0, {kExampleSat})->sat[0];
  QCOMPARE(RTCM3coDecoder::correctionLine('G', 1490, 115710.0, sat), QString::fromLatin1(kExampleLine));

  RTCM3coDecoder decoder(QStringLiteral("WXYZ7"));
  QSignalSpy spy(&decoder, &RTCM3coDecoder::newCorrLine);
  QCOMPARE(feed(decoder, frame(4056, 115710, {kExampleSat})), 0);
  QCOMPARE(spy.count(), 1);
  QCOMPARE(spy.at(0).at(0).toString().toLatin1(), QByteArray(kExampleLine));
  QCOMPARE(spy.at(0).at(1).toString(), QStringLiteral("WXYZ7"));
  // The time as seconds counted through all GPS weeks: 1490 * 604800 + 115710 = 901267710.
  QCOMPARE(spy.at(0).at(2).value<long>(), 901267710L);
}

void TestRtcm3coDecoder::lineColumns_data() {
  QTest::addColumn<int>("type");
  QTest::addColumn<int>("epochTime");
  QTest::addColumn<QString>("expected");
  // The clock stands at week 1490, second 115715 (Monday 08:08:35).
  QTest::newRow("4050 orbit: clock column zero")
      << 4050 << 115710 << "1490 115710.0 G05    97      0.000      1.201   -1.964    0.821";
  QTest::newRow("4051 clock: orbit columns zero")
      << 4051 << 115710 << "1490 115710.0 G05    97      5.291      0.000    0.000    0.000";
  // GLONASS messages give the second of the day. On Monday, 29310 is 86400 + 29310 = 115710
  // seconds into the week, so these rows expect the same time as the GPS ones.
  QTest::newRow("4057 GLONASS combined")
      << 4057 << 29310 << "1490 115710.0 R05    97      5.291      1.201   -1.964    0.821";
  QTest::newRow("4054 GLONASS clock")
      << 4054 << 29310 << "1490 115710.0 R05    97      5.291      0.000    0.000    0.000";
  QTest::newRow("4053 GLONASS orbit")
      << 4053 << 29310 << "1490 115710.0 R05    97      0.000      1.201   -1.964    0.821";
}

void TestRtcm3coDecoder::lineColumns() {
  QFETCH(int, type);
  QFETCH(int, epochTime);
  QFETCH(QString, expected);
  RTCM3coDecoder decoder(QStringLiteral("STA1"));
  QSignalSpy spy(&decoder, &RTCM3coDecoder::newCorrLine);
  QCOMPARE(feed(decoder, frame(type, epochTime, {kExampleSat})), 0);
  QCOMPARE(lines(spy), QStringList{expected});
  QCOMPARE(spy.at(0).at(2).value<long>(), 901267710L);
}

void TestRtcm3coDecoder::orbitAndClockOfOneEpoch() {
  RTCM3coDecoder decoder(QStringLiteral("STA1"));
  QSignalSpy spy(&decoder, &RTCM3coDecoder::newCorrLine);
  const Sat second{12, 3, -0.5, 0.1, 0.2, -0.3};
  const QByteArray bytes =
      frame(4050, 115710, {kExampleSat, second}, true) + frame(4051, 115710, {kExampleSat, second});
  // Lines come out message by message in order of arrival. Orbit and clock of one satellite are
  // not merged, although they share the epoch.
  QCOMPARE(feed(decoder, bytes), 0);
  QCOMPARE(lines(spy), (QStringList{
                           "1490 115710.0 G05    97      0.000      1.201   -1.964    0.821",
                           "1490 115710.0 G12     3      0.000      0.100    0.200   -0.300",
                           "1490 115710.0 G05    97      5.291      0.000    0.000    0.000",
                           "1490 115710.0 G12     3     -0.500      0.000    0.000    0.000",
                       }));
}

void TestRtcm3coDecoder::frameSplitAcrossCalls() {
  RTCM3coDecoder decoder(QStringLiteral("STA1"));
  QSignalSpy spy(&decoder, &RTCM3coDecoder::newCorrLine);
  const QList<Sat> three{kExampleSat, {7, 1, 1, 1, 1, 1}, {9, 2, 2, 2, 2, 2}};
  const QByteArray next = frame(4056, 115711, three);
  // The call holds one whole frame and half of the next. It returns 0 for the first, and the
  // decoder has to keep the rest until the second call brings the other half.
  QCOMPARE(feed(decoder, frame(4056, 115710, three) + next.left(next.size() / 2)), 0);
  QCOMPARE(spy.count(), 3);
  QCOMPARE(feed(decoder, next.mid(next.size() / 2)), 0);
  QCOMPARE(spy.count(), 6);
  QVERIFY(spy.at(5).at(0).toString().startsWith("1490 115711.0 G09"));

  // One byte at a time: only the call that completes the frame decodes.
  const QByteArray third = frame(4056, 115712, three);
  // Every byte but the last returns -1: an incomplete frame is no error, but it is no decoded
  // message either.
  for (int i = 0; i < third.size() - 1; ++i) QCOMPARE(feed(decoder, third.mid(i, 1)), -1);
  QCOMPARE(feed(decoder, third.right(1)), 0);
  QCOMPARE(spy.count(), 9);
}

void TestRtcm3coDecoder::otherBytesAreSkipped() {
  RTCM3coDecoder decoder(QStringLiteral("STA1"));
  QSignalSpy spy(&decoder, &RTCM3coDecoder::newCorrLine);
  QByteArray observations;
  // Well-formed frames of another message type also give -1, since nothing in them is a
  // correction.
  for (int i = 0; i < 5; ++i) observations += Enc::otherFrame(1004, 40 + i);
  QCOMPARE(feed(decoder, observations), -1);
  QCOMPARE(spy.count(), 0);

  QByteArray badCrc = frame(4056, 115710, {kExampleSat});
  // Byte 8 lies behind the three header bytes, so the flipped bit damages the content and the
  // checksum no longer fits.
  badCrc[8] = char(badCrc[8] ^ 1);
  QByteArray reserved = Enc::frame(Enc::clockOrbitPayload(4056, *record(false, 115710, {kExampleSat})), 2);
  // The text ends in a false frame start: 0xD3 followed by 0xFC, which sets all six reserved bits.
  // The length of 18 is the exact byte count. The two rejected correction frames hold the same
  // satellite and epoch as the good one, so accepting either would produce a second line.
  const QByteArray mixed = QByteArray("$GPGGA,garbage\r\n\xD3\xFC", 18) + badCrc + reserved +
                           Enc::otherFrame(1019, 61) + frame(4056, 115710, {kExampleSat});
  QCOMPARE(feed(decoder, mixed), 0);
  QCOMPARE(lines(spy), QStringList{kExampleLine});
}

void TestRtcm3coDecoder::falseFrameStartWaitsForItsLength() {
  RTCM3coDecoder decoder(QStringLiteral("STA1"));
  QSignalSpy spy(&decoder, &RTCM3coDecoder::newCorrLine);
  const QByteArray good = frame(4056, 115710, {kExampleSat});
  // 0xD3 with a length of 1023: held until 1029 bytes are there.
  QCOMPARE(feed(decoder, QByteArray("\xD3\x03\xFF", 3) + good), -1);
  QCOMPARE(spy.count(), 0);
  // The announced frame takes 3 + 1023 + 3 = 1029 bytes, which these zeros complete. Its checksum
  // fails, and the decoder must then search again inside the held bytes, where the good frame is
  // waiting.
  QCOMPARE(feed(decoder, QByteArray(1029, '\0')), 0);
  QCOMPARE(lines(spy), QStringList{kExampleLine});
}

void TestRtcm3coDecoder::refusedMessagesAreDropped_data() {
  QTest::addColumn<QByteArray>("bad");
  QList<Sat> many;
  for (int i = 1; i <= 25; ++i) many << Sat{i, i, 0.01 * i, 0, 0, 0};
  // The record is built from 24 satellites and its count raised afterwards, so the message
  // announces one more than the GLONASS slots.
  auto glo = record(true, 29310, many.mid(0, 24));
  glo->numberOfGlonassSat = 25;
  QTest::newRow("25 GLONASS satellites") << Enc::clockOrbitFrame(4057, *glo);
  const QByteArray payload = Enc::clockOrbitPayload(4056, *record(false, 115710, {kExampleSat, kExampleSat}));
  // The payload is shortened before it is framed. The frame itself is whole, and only the
  // satellite count promises more than is there.
  QTest::newRow("message shorter than its blocks") << Enc::frame(payload.left(payload.size() - 5));
  auto bias = std::make_unique<BiasRecord>();
  std::memset(bias.get(), 0, sizeof(BiasRecord));
  bias->numberOfGpsSat = 1;
  bias->sat[0].id = 3;
  bias->sat[0].numberOfCodeBiases = 12;
  QTest::newRow("12 code biases") << Enc::biasFrame(4052, *bias);
}

void TestRtcm3coDecoder::refusedMessagesAreDropped() {
  QFETCH(QByteArray, bad);
  RTCM3coDecoder decoder(QStringLiteral("STA1"));
  QSignalSpy spy(&decoder, &RTCM3coDecoder::newCorrLine);
  // A refused message leaves no trace: no line, no epoch and no success in the return value. The
  // same decoder must accept a good frame right after it.
  QCOMPARE(feed(decoder, bad), -1);
  QCOMPARE(spy.count(), 0);
  QVERIFY(decoder.correctionEpochs.isEmpty());
  QCOMPARE(feed(decoder, frame(4056, 115710, {kExampleSat})), 0);
  QCOMPARE(lines(spy), QStringList{kExampleLine});
  // Directly followed by a good frame: nothing of it is taken for the
  // refused message's missing fields.
  RTCM3coDecoder second(QStringLiteral("STA2"));
  QSignalSpy secondSpy(&second, &RTCM3coDecoder::newCorrLine);
  // The result is 0 as soon as one message in the call is good, even with refused ones on both
  // sides of it.
  QCOMPARE(feed(second, bad + frame(4056, 115710, {kExampleSat}) + bad), 0);
  QCOMPARE(lines(secondSpy), QStringList{kExampleLine});
  QCOMPARE(second.correctionEpochs, QList<int>{115710});
}

void TestRtcm3coDecoder::biasMessages() {
  setClock(QStringLiteral("2009-01-23T12:00:00"));
  RTCM3coDecoder decoder(QStringLiteral("BIAS1"));
  QSignalSpy spy(&decoder, &RTCM3coDecoder::newCorrLine);
  // A bias message counts as decoded and returns 0, yet it emits no line and adds no epoch.
  QCOMPARE(feed(decoder, biasFrame(4052, 1000, {5, 7})), 0);
  // Later bias messages of other epochs and satellites are not refused.
  QCOMPARE(feed(decoder, biasFrame(4052, 1005, {9})), 0);
  QCOMPARE(feed(decoder, biasFrame(4055, 300, {1, 2, 3})), 0);
  QCOMPARE(feed(decoder, biasFrame(4055, 305, {4})), 0);
  QCOMPARE(spy.count(), 0);
  QVERIFY(decoder.correctionEpochs.isEmpty());
}

void TestRtcm3coDecoder::correctionEpochs_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<QList<int>>("epochs");
  QTest::newRow("4050") << frame(4050, 115710, {kExampleSat}) << QList<int>{115710};
  QTest::newRow("4051") << frame(4051, 115711, {kExampleSat}) << QList<int>{115711};
  QTest::newRow("4056") << frame(4056, 115712, {kExampleSat}) << QList<int>{115712};
  // The epoch is listed once for each GPS orbit or clock message, even if it has no satellites and
  // so gives no line. The GLONASS and bias rows expect an empty list.
  QTest::newRow("4056 without satellites") << frame(4056, 115713, {}) << QList<int>{115713};
  QTest::newRow("4053") << frame(4053, 29310, {kExampleSat}) << QList<int>{};
  QTest::newRow("4054") << frame(4054, 29310, {kExampleSat}) << QList<int>{};
  QTest::newRow("4057") << frame(4057, 29310, {kExampleSat}) << QList<int>{};
  QTest::newRow("4052") << biasFrame(4052, 115710, {5}) << QList<int>{};
  QTest::newRow("4055") << biasFrame(4055, 115710, {5}) << QList<int>{};
  // Two messages of one epoch give two entries; the list keeps repetitions.
  QTest::newRow("orbit then clock")
      << frame(4050, 115710, {kExampleSat}, true) + frame(4051, 115710, {kExampleSat})
      << QList<int>{115710, 115710};
}

void TestRtcm3coDecoder::correctionEpochs() {
  QFETCH(QByteArray, bytes);
  QFETCH(QList<int>, epochs);
  RTCM3coDecoder decoder(QStringLiteral("STA1"));
  QCOMPARE(feed(decoder, bytes), 0);
  QCOMPARE(decoder.correctionEpochs, epochs);
}

// Each expected result is the candidate nearest to the reference: for GPS the same second in a
// neighbouring week, for GLONASS in a neighbouring day. Second 500000 seen from second 100 lies
// 499900 ahead, more than half a week of 302400, and so belongs to week 1489. GLONASS second 80000
// seen from second 3000 of a day lies 77000 ahead, more than half a day, and so belongs to the day
// before.
void TestRtcm3coDecoder::placement_data() {
  QTest::addColumn<bool>("glonass");
  QTest::addColumn<int>("epochTime");
  QTest::addColumn<int>("refWeek");
  QTest::addColumn<double>("refSeconds");
  QTest::addColumn<int>("week");
  QTest::addColumn<double>("seconds");
  QTest::newRow("GPS, just before now") << false << 115710 << 1490 << 115715.0 << 1490 << 115710.0;
  QTest::newRow("GPS, end of the previous week") << false << 604790 << 1490 << 100.0 << 1489 << 604790.0;
  QTest::newRow("GPS, start of the next week") << false << 10 << 1490 << 604700.0 << 1491 << 10.0;
  // Two days old: still this week (a one-day window would move it a week on).
  QTest::newRow("GPS, two days before now") << false << 100000 << 1490 << 300000.0 << 1490 << 100000.0;
  QTest::newRow("GPS, two days after now") << false << 300000 << 1490 << 100000.0 << 1490 << 300000.0;
  QTest::newRow("GPS, four days earlier in the week") << false << 500000 << 1490 << 100.0 << 1489 << 500000.0;
  QTest::newRow("GLONASS, previous day over the week") << true << 86000 << 1490 << 100.0 << 1489 << 6 * 86400.0 + 86000;
  QTest::newRow("GLONASS, following day") << true << 600 << 1490 << 2 * 86400.0 + 82800 << 1490 << 3 * 86400.0 + 600;
  QTest::newRow("GLONASS, following day over the week") << true << 600 << 1490 << 6 * 86400.0 + 82800 << 1491 << 600.0;
  QTest::newRow("GLONASS, same day, two hours old") << true << 28800 << 1490 << 86400.0 + 36000 << 1490 << 86400.0 + 28800;
  QTest::newRow("GLONASS, previous day") << true << 80000 << 1490 << 3 * 86400.0 + 3000 << 1490 << 2 * 86400.0 + 80000;
}

void TestRtcm3coDecoder::placement() {
  QFETCH(bool, glonass);
  QFETCH(int, epochTime);
  QFETCH(int, refWeek);
  QFETCH(double, refSeconds);
  int week = 0;
  double seconds = 0;
  RTCM3coDecoder::placeEpoch(glonass, epochTime, refWeek, refSeconds, week, seconds);
  // QTEST compares with the column of the given name in the current row, which is why these two
  // columns are not fetched above.
  QTEST(week, "week");
  QTEST(seconds, "seconds");
}

void TestRtcm3coDecoder::placementThroughDecode_data() {
  QTest::addColumn<int>("type");
  QTest::addColumn<int>("epochTime");
  QTest::addColumn<double>("clockSeconds");
  QTest::addColumn<QString>("prefix");
  // The same rule with the clock as reference. The expected times are already converted to seconds
  // of the week: day 6 gives 6 * 86400 + 86000 = 604400, and the following day gives 86400 + 600 =
  // 87000.
  QTest::newRow("GPS previous week") << 4056 << 604790 << 100.0 << "1489 604790.0 G05";
  QTest::newRow("GPS next week") << 4056 << 10 << 604700.0 << "1491 10.0 G05";
  QTest::newRow("GLONASS day 6 of the previous week") << 4057 << 86000 << 100.0 << "1489 604400.0 R05";
  QTest::newRow("GLONASS following day") << 4057 << 600 << 82800.0 << "1490 87000.0 R05";
}

void TestRtcm3coDecoder::placementThroughDecode() {
  QFETCH(int, type);
  QFETCH(int, epochTime);
  QFETCH(double, clockSeconds);
  QFETCH(QString, prefix);
  // Replaces the clock set by init, since each row needs its own reference.
  setClock(1490, clockSeconds);
  RTCM3coDecoder decoder(QStringLiteral("STA1"));
  QSignalSpy spy(&decoder, &RTCM3coDecoder::newCorrLine);
  QCOMPARE(feed(decoder, frame(type, epochTime, {kExampleSat})), 0);
  QCOMPARE(spy.count(), 1);
  QVERIFY2(spy.at(0).at(0).toString().startsWith(prefix), qPrintable(spy.at(0).at(0).toString()));
}

void TestRtcm3coDecoder::multiDayOfflineRecording() {
  // A recording of five and a half days across a week change, played with
  // the offline clock standing at its first hour: every epoch must land on
  // its own day, GPS by time of week, GLONASS by second of the day.
  setClock(1490, 4 * 86400.0 + 3600);  // Thursday 01:00
  RTCM3coDecoder decoder(QStringLiteral("OFFL"));
  QSignalSpy spy(&decoder, &RTCM3coDecoder::newCorrLine);
  // Continuous GPS seconds, five after the clock, so that week and second of the week can be
  // derived for each step.
  const double start = 1490 * 604800.0 + 4 * 86400.0 + 3600 + 5;
  QStringList expected;
  // Three-hour steps give 44 messages, the last 464405 seconds ahead of the clock. That is more
  // than half a week, so the clock alone would place it wrongly and the reference has to follow
  // the epochs already decoded. Step 24 is the first in week 1491, at second 3605.
  for (int step = 0; step * 3 * 3600 < 5.5 * 86400; ++step) {
    const double t = start + step * 3 * 3600.0;
    const int week = static_cast<int>(t / 604800);
    const double sow = t - week * 604800.0;
    // Every third message is a GLONASS one, so both ways of giving the time are tested in turn
    // within one stream.
    const bool glonass = step % 3 == 2;
    const int epochTime = glonass ? static_cast<int>(std::fmod(sow, 86400.0)) : static_cast<int>(sow);
    QCOMPARE(feed(decoder, frame(glonass ? 4057 : 4056, epochTime, {kExampleSat})), 0);
    // The expected text comes from correctionLine itself, so this test is about week and second;
    // the columns are checked elsewhere.
    expected << QString::fromLatin1(
        RTCM3coDecoder::correctionLine(glonass ? 'R' : 'G', week, sow,
                                       record(false, 0, {kExampleSat})->sat[0]).toLatin1());
    QCOMPARE(spy.last().at(2).value<long>(), static_cast<long>(t));
  }
  QCOMPARE(lines(spy), expected);
  // Makes sure that the run really crossed the week change.
  QVERIFY(expected.last().startsWith("1491 "));
}

void TestRtcm3coDecoder::runningClockAfterOutage() {
  // A live stream that falls silent for four days: the reference moves on
  // with the clock, not only with the last epoch.
  setClock(1490, 4 * 86400.0 + 3600);
  RTCM3coDecoder decoder(QStringLiteral("LIVE"));
  QSignalSpy spy(&decoder, &RTCM3coDecoder::newCorrLine);
  QCOMPARE(feed(decoder, frame(4056, 4 * 86400 + 3595, {kExampleSat})), 0);
  // Four days on, Monday 01:00 of the next week. Measured from the last epoch, second 349195, the
  // next one at 89995 lies 259200 back, less than half a week, and would be put into week 1490.
  // Only the moved clock leads to 1491.
  setClock(1491, 86400.0 + 3600);
  QCOMPARE(feed(decoder, frame(4056, 86400 + 3595, {kExampleSat})), 0);
  QCOMPARE(spy.count(), 2);
  QVERIFY(spy.at(0).at(0).toString().startsWith("1490 349195.0 G05"));
  QVERIFY2(spy.at(1).at(0).toString().startsWith("1491 89995.0 G05"),
           qPrintable(spy.at(1).at(0).toString()));
}

ZEQ_TEST_MAIN(TestRtcm3coDecoder)

#include "test_rtcm3codecoder.moc"
