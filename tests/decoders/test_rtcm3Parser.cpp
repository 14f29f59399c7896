/*
 * Exercises the RTCM 3 parser by encoding frames with Rtcm3TestEncoder, running their bytes
 * through rtcm3StoreByte and rtcm3Parse, and comparing what comes out with the encoded input. Two
 * kinds of output are checked: the ordered list of results, turned into short texts by outcomes,
 * and the values left in Rtcm3ParserState, such as the completed epoch, the open epoch and the
 * ephemerides. Each test builds its own Parser with a chosen GPS week and second, because
 * observation messages carry only a time of week or day and are placed relative to that time. A
 * few tests call the checksum, the observation type table and the time functions directly.
 */
#include <QRandomGenerator>
#include <QtTest>
#include <cmath>
#include <vector>

#include "core/gnssConstants.h"
#include "core/gpsTime.h"
#include "decoders/common/crc24q.h"
#include "decoders/rtcm3/Rtcm3ParserState.h"
#include "decoders/rtcm3/rtcm3Time.h"
#include "support/Rtcm3TestEncoder.h"
#include "support/SatelliteText.h"

using Enc = Rtcm3TestEncoder;
using Sat = Rtcm3TestEncoder::Satellite;

namespace {

// Feeds bytes the way the stream decoder does and collects every result.
std::vector<Rtcm3Result> feed(Rtcm3ParserState& st, const QByteArray& bytes) {
  // One stored byte can release several results, for instance when a failed candidate turns out to
  // contain complete frames. The inner loop therefore asks again until it gets Nothing before the
  // next byte is stored; stopping after one result would delay the others or mix them up with
  // later bytes.
  std::vector<Rtcm3Result> results;
  for (char c : bytes) {
    if (!rtcm3StoreByte(st, static_cast<unsigned char>(c))) continue;
    for (Rtcm3Result r = rtcm3Parse(st); r.kind != Rtcm3Result::Nothing; r = rtcm3Parse(st)) {
      results.push_back(r);
    }
  }
  return results;
}

// Each result as its message type, with what it is more than a message in
// front: "epoch 1004" (absolute ranges), "modulo 1003", "dropped 1019".
QStringList outcomes(const std::vector<Rtcm3Result>& results) {
  QStringList out;
  for (const Rtcm3Result& r : results) {
    const QString type = QString::number(r.messageType);
    switch (r.kind) {
      case Rtcm3Result::EpochAbsolute: out << "epoch " + type; break;
      case Rtcm3Result::EpochModulo: out << "modulo " + type; break;
      case Rtcm3Result::Dropped: out << "dropped " + type; break;
      // Plain messages get no prefix, so a test that expects "1004" also asserts that the message
      // did not complete an epoch.
      default: out << type; break;
    }
  }
  return out;
}

// Owns a heap-allocated state for the length of one test and hands it out through * and ->. Keep
// it as a local variable and pass *p on: a copy would hold the same pointer, and both destructors
// would delete it.
struct Parser {
  Rtcm3ParserState* st = new Rtcm3ParserState();
  Parser(int week = 1620, int seconds = 200000) {
    // The time is set after the reset so that the reset cannot overwrite it. The defaults, week
    // 1620 and second 200000, lie close to the 200000000 ms epochs used by many tests, so those
    // stay in week 1620.
    rtcm3ResetState(*st);
    st->gpsWeek = week;
    st->gpsSeconds = seconds;
  }
  ~Parser() { delete st; }
  Rtcm3ParserState& operator*() { return *st; }
  Rtcm3ParserState* operator->() { return st; }
};

Sat gpsSat(int id, std::uint32_t range = 1000000, int amb = 70) {
  Sat s;
  s.id = id;
  s.l1Range = range;
  s.l1Phase = 1234;
  s.l1Lock = 100;
  s.ambiguity = amb;
  s.l1Cnr = 180;
  // Selects the P slots for L2 (P2, L2P, S2P); 0 would select C2, L2C and S2C.
  s.l2Code = 1;
  s.l2Difference = 50;
  s.l2Phase = -2000;
  s.l2Lock = 90;
  s.l2Cnr = 150;
  return s;
}

// Flips the lowest bit of the last checksum byte. Preamble, length and payload stay intact, so the
// frame can fail on its checksum alone. The argument is taken by value, which leaves the caller's
// frame usable.
QByteArray withBadCrc(QByteArray frame) {
  frame[frame.size() - 1] = char(frame[frame.size() - 1] ^ 0x01);
  return frame;
}

}  // namespace


// Qt Test runs each private slot as a test. A slot whose name ends in _data is not a test but
// fills the table for the slot of the same name, which then runs once per row and reads its
// columns with QFETCH. The column names and types must therefore agree in both.
class TestRtcm3Parser : public QObject {
  Q_OBJECT
 private slots:
  void crcOfCheckString() {
    // The length of 9 leaves out the terminating zero of the literal. The expected value is the
    // known check value of this CRC with a start value of zero.
    const char text[] = "123456789";
    QCOMPARE(crc24q(reinterpret_cast<const unsigned char*>(text), 9), 0xCDE703u);
  }

  // Against the CRC computed bit by bit, at every length and offset up to
  // a few words and for whole frames.
  void crcAsBitByBit() {
    // The fixed seed gives the same block on each run, so a failure can be repeated. The 1100
    // bytes leave room for the longest case, offset 8 plus length 1029.
    QRandomGenerator random(24);
    std::vector<unsigned char> block(1100);
    for (unsigned char& b : block) b = static_cast<unsigned char>(random.bounded(256));
    auto bitByBit = [](const unsigned char* p, std::size_t n) {
      unsigned crc = 0;
      for (std::size_t i = 0; i < n; ++i) {
        crc ^= unsigned(p[i]) << 16;
        for (int bit = 0; bit < 8; ++bit) {
          crc <<= 1;
          // The constant includes the bit for x^24, so the XOR also clears the bit that was just
          // shifted out of the 24-bit register.
          if (crc & 0x1000000) crc ^= 0x1864CFB;
        }
      }
      return crc & 0xFFFFFF;
    };
    // Offsets 0 to 8 cover each alignment within an 8-byte word, and the lengths sit on and beside
    // multiples of 8, where code working in words would change over to single bytes. Length 0 must
    // give 0, and 1029 is the longest frame: 3 header bytes, 1023 payload bytes and 3 checksum
    // bytes.
    for (std::size_t offset = 0; offset < 9; ++offset) {
      for (std::size_t n : {0, 1, 2, 7, 8, 9, 15, 16, 17, 23, 24, 25, 63, 64, 65, 200, 1029}) {
        QCOMPARE(crc24q(block.data() + offset, n), bitByBit(block.data() + offset, n));
      }
    }
  }

  // Frame search: results in order for byte streams built around good frames.
  void frameSearch_data() {
    QTest::addColumn<QByteArray>("stream");
    // Number of bytes handed over per feed call. It splits frames at different places, while the
    // expected results do not depend on it.
    QTest::addColumn<int>("chunk");
    QTest::addColumn<QStringList>("expected");
    const QByteArray a = Enc::referencePoint(1, 2, 3);
    const QByteArray b = Enc::antennaDescriptor(1007, "ANT");
    // The message type is the first 12 bits of the payload: 0x3E8 is 1000, and the last four bits
    // are filler.
    const QByteArray other = Enc::frame(QByteArray::fromHex("3E80"));  // type 1000
    QTest::newRow("one frame") << a << 1000 << QStringList{"1005"};
    QTest::newRow("split byte by byte") << a + b << 1 << QStringList{"1005", "1007"};
    QTest::newRow("split in two") << a + b << 7 << QStringList{"1005", "1007"};
    QTest::newRow("two in one call") << a + b << 1000 << QStringList{"1005", "1007"};
    // A stray preamble waits for its announced length; the good frames
    // behind it are found once that many bytes have arrived.
    QByteArray padding;
    QStringList paddingTypes;
    // The padding has to be longer than the 1029 bytes a stray preamble can announce at most. With
    // less of it, the candidate would still be waiting when the stream ends and the frames behind
    // it would not be reported.
    for (int i = 0; i < 120; ++i) {
      padding += b;
      paddingTypes << "1007";
    }
    auto then = [&paddingTypes](QStringList first) { return first + paddingTypes; };
    // The length is given explicitly because the text contains a zero byte; the ninth byte is the
    // literal's own terminator. After the stray 0xD3 come 0x00 and 'j' (0x6A), which announce 106
    // payload bytes, so this candidate spans 112 bytes and covers the start of the good frames.
    QTest::newRow("garbage before") << QByteArray("xx\xd3\x00junk", 9) + a + padding << 1
                                    << then({"1005"});
    // A frame with a wrong checksum yields no result at all, not even a dropped one; "dropped" is
    // for frames that pass the checksum but do not hold their content.
    QTest::newRow("broken crc then good") << withBadCrc(a) + b << 1000
                                          << QStringList{"1007"};
    // A stray preamble announcing a long frame: wait, fail, resume behind it.
    QTest::newRow("stray preamble") << QByteArray("\xd3\x03\xff", 3) + a + b + other + padding
                                    << 5 << then({"1005", "1007", "1000"});
    // A good frame inside a failed candidate is found one byte after its start.
    QByteArray truncatedHead = a.left(a.size() - 2);
    // The head lacks its last two bytes, so the announced length reaches two bytes into b and
    // takes them for the end of the checksum. When that check fails, the search must go back into
    // the bytes already buffered; skipping the whole candidate would lose the start of b and with
    // it the 1007.
    QTest::newRow("frame inside failed candidate") << truncatedHead + b + a << 3
                                                   << QStringList{"1007", "1005"};
    QTest::newRow("unknown type identified") << other << 2 << QStringList{"1000"};
    // Types 1 and 2 are messages like any other, not epoch completions.
    QTest::newRow("types 1 and 2") << Enc::frame(QByteArray::fromHex("0010")) +
                                          Enc::frame(QByteArray::fromHex("0020"))
                                   << 1000 << QStringList{"1", "2"};
    // The frame passes its checksum but is expected to give no result, and it must not stop the
    // search for the one behind it.
    QTest::newRow("type 0 skipped") << Enc::frame(QByteArray(4, '\0')) + b << 1000
                                    << QStringList{"1007"};
  }
  void frameSearch() {
    QFETCH(QByteArray, stream);
    QFETCH(int, chunk);
    QFETCH(QStringList, expected);
    Parser p;
    QStringList got;
    // The same parser receives all chunks, so a partly received frame has to survive from one call
    // to the next. The last chunk may be shorter, as mid stops at the end of the stream.
    for (int i = 0; i < stream.size(); i += chunk) {
      got += outcomes(feed(*p, stream.mid(i, chunk)));
      // Checked after each chunk, since a search that kept garbage would show up as a growing
      // buffer before it showed up in the results.
      QVERIFY(p->bufferedBytes <= RTCM3_MAXFRAME + 1);
    }
    QCOMPARE(got, expected);
  }

  void reservedBitsDoNotRejectFrame() {
    QByteArray f = Enc::referencePoint(1, 2, 3);
    // Cuts off the 3 header bytes and the 3 checksum bytes. The frame is then rebuilt by hand with
    // the six bits between preamble and length set to one; the length itself keeps its 10 bits.
    QByteArray payload = f.mid(3, f.size() - 6);
    QByteArray raw;
    raw.append(char(0xD3)).append(char(0xFC | ((payload.size() >> 8) & 3)))
        .append(char(payload.size() & 0xFF)).append(payload);
    // The checksum covers the header as well, so changing the reserved bits calls for a new one,
    // appended with the high byte first.
    const unsigned crc = crc24q(reinterpret_cast<const unsigned char*>(raw.constData()), raw.size());
    raw.append(char(crc >> 16)).append(char(crc >> 8)).append(char(crc));
    Parser p;
    QCOMPARE(outcomes(feed(*p, raw)), QStringList{"1005"});
  }

  void gpsEpochValues() {
    Parser p;
    // The message is sent with the synchronous flag off, which means no further message belongs to
    // this epoch, so it completes at once and can be read from completedEpoch().
    Sat s = gpsSat(5, 1000000, 70);
    const auto r = feed(*p, Enc::gpsObservations(1004, 123456789, false, {s}));
    QCOMPARE(outcomes(r), QStringList{"epoch 1004"});
    const Rtcm3EpochData& e = p->completedEpoch();
    QCOMPARE(e.week, 1620);
    QCOMPARE(e.epochTimeMs, 123456789.0);
    QCOMPARE(e.satCount, 1);
    QCOMPARE(e.satellites[0], zeqSatellite::gps(5));
    // The ambiguity counts whole multiples of the distance light travels in 1 ms, which the range
    // field alone cannot express. The other ranges and phases are sent as differences from the L1
    // range and so need the same term.
    const double c1 = 1000000 * kDF011GpsL1Pseudorange + 70 * kDF014GpsAmbiguity;
    // The L1 code field left at its default gives the C slots, and l2Code 1 gives the P slots.
    // Comparing the whole mask also shows that no other slot was marked.
    QCOMPARE(e.valueFlags[0], (1 << RTCM3_C1) | (1 << RTCM3_L1C) | (1 << RTCM3_S1C) |
                                  (1 << RTCM3_P2) | (1 << RTCM3_L2P) | (1 << RTCM3_S2P));
    QCOMPARE(e.values[0][RTCM3_C1], c1);
    // Phases are stored in cycles: the difference of 1234 * 0.0005 m is added to the range in
    // metres, and the sum is divided by the wavelength.
    QVERIFY(std::fabs(e.values[0][RTCM3_L1C] - (c1 + 1234 * 0.0005) / kGpsL1Wavelength) < 1e-6);
    QVERIFY(std::fabs(e.values[0][RTCM3_P2] - (c1 + 50 * 0.02)) < 1e-6);
    QVERIFY(std::fabs(e.values[0][RTCM3_L2P] - (c1 - 2000 * 0.0005) / kGpsL2Wavelength) < 1e-6);
    // Signal strengths are sent in steps of 0.25, so 180 becomes 45.0 and 150 becomes 37.5.
    QCOMPARE(e.values[0][RTCM3_S1C], 45.0);
    QCOMPARE(e.values[0][RTCM3_S2P], 37.5);
    QCOMPARE(e.snrL1[0], 9);
    QCOMPARE(e.snrL2[0], 9);
    QCOMPARE(e.lockTimeL1[0], 100);
    QCOMPARE(e.lockTimeL2[0], 90);
    // The epoch keeps its milliseconds, while the parser's own time holds whole seconds: 123456789
    // ms becomes 123456.
    QCOMPARE(p->gpsSeconds, 123456);
  }

  // Result of an epoch completed by one unsynchronised message.
  void completionResult_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("ambiguity");
    QTest::addColumn<QString>("expected");
    QTest::newRow("1004 with ambiguity") << 1004 << 70 << "epoch";
    QTest::newRow("1004 ambiguity 0") << 1004 << 0 << "modulo";
    QTest::newRow("1002 with ambiguity") << 1002 << 70 << "epoch";
    // Types 1001 and 1003, like 1009 and 1011 below, have no ambiguity field. The value given here
    // does not reach the parser, so their ranges are known only modulo 1 ms.
    QTest::newRow("1001") << 1001 << 70 << "modulo";
    QTest::newRow("1003") << 1003 << 70 << "modulo";
    QTest::newRow("1012 with ambiguity") << 1012 << 30 << "epoch";
    QTest::newRow("1009") << 1009 << 30 << "modulo";
    QTest::newRow("1011") << 1011 << 30 << "modulo";
  }
  void completionResult() {
    QFETCH(int, type);
    QFETCH(int, ambiguity);
    QFETCH(QString, expected);
    Parser p;
    Sat s = gpsSat(3, 1000, ambiguity);
    // Both encoders take a time in milliseconds, but of the week for GPS and of the Moscow day for
    // GLONASS. 3600000 is 01:00:00 in Moscow.
    const QByteArray f = type < 1009 ? Enc::gpsObservations(type, 200000000, false, {s})
                                     : Enc::glonassObservations(type, 3600000, false, {s});
    QCOMPARE(outcomes(feed(*p, f)), QStringList{expected + ' ' + QString::number(type)});
    QCOMPARE(p->messageType, type);
    QCOMPARE(p->completedEpoch().satCount, 1);
  }

  void mixedEpochCompletesOnce() {
    Parser p(1620, 200000);
    // GLONASS time of day for GPS second 200000 of the week: day 2, 07:33:20
    // GPS = 07:33:05 UTC (15 s) = 10:33:05 Moscow.
    const std::uint32_t glonassMs = ((10 * 60 + 33) * 60 + 5) * 1000;
    // The synchronous flag is on, so the message is reported without completing the epoch. ID 40
    // in a GPS message is SBAS PRN 120.
    auto r = feed(*p, Enc::gpsObservations(1004, 200000000, true, {gpsSat(5), gpsSat(40)}));
    QCOMPARE(outcomes(r), QStringList{"1004"});
    Sat g = gpsSat(5, 1000, 30);
    // The channel field is sent with 7 added, so 7 + 3 stands for channel 3.
    g.channel = 7 + 3;
    r = feed(*p, Enc::glonassObservations(1012, glonassMs, false, {g}));
    QCOMPARE(outcomes(r), QStringList{"epoch 1012"});
    const Rtcm3EpochData& e = p->completedEpoch();
    // The GLONASS time of day must convert to exactly GPS second 200000. Any other result would
    // start a new epoch and leave these three satellites in two records.
    QCOMPARE(e.satCount, 3);
    QCOMPARE(e.satellites[0], zeqSatellite::gps(5));
    QCOMPARE(e.satellites[1], zeqSatellite::sbas(120));
    QCOMPARE(e.satellites[2], zeqSatellite::glonass(5));
    QCOMPARE(e.epochTimeMs, 200000000.0);
    // After completion the open record is empty again, with week 0, ready for the next epoch.
    QCOMPARE(p->currentEpoch().week, 0);
  }

  void nextEpochClosesPrevious() {
    Parser p;
    feed(*p, Enc::gpsObservations(1004, 200000000, true, {gpsSat(5)}));
    // The first message promised more data for its epoch, but a message with a later time arrives
    // instead. That closes the old epoch, even though the new message has its own synchronous flag
    // on, and its two satellites go to the new record only.
    const auto r = feed(*p, Enc::gpsObservations(1004, 200001000, true, {gpsSat(6), gpsSat(7)}));
    QCOMPARE(outcomes(r), QStringList{"epoch 1004"});
    QCOMPARE(p->completedEpoch().satCount, 1);
    QCOMPARE(p->completedEpoch().epochTimeMs, 200000000.0);
    QCOMPARE(p->currentEpoch().satCount, 2);
    QCOMPARE(p->currentEpoch().epochTimeMs, 200001000.0);
  }

  void gpsObservationsWaitForWeek() {
    // GPS observations carry just the time of week. While the parser's week is 0 they cannot be
    // dated, so the message gives no result instead of an epoch in week 0.
    Parser p(0, 0);
    QCOMPARE(outcomes(feed(*p, Enc::gpsObservations(1004, 1000, false, {gpsSat(5)}))),
             QStringList{});
  }

  // GPS week from the time of week, nearest to the parser's time.
  void gpsWeekChoice_data() {
    QTest::addColumn<int>("week");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<int>("towSeconds");
    QTest::addColumn<int>("expectedWeek");
    QTest::newRow("same week") << 1620 << 200000 << 200001 << 1620;
    // Second 5 would be 604785 s back in week 1620 but is only 15 s ahead in week 1621, so the
    // later week wins. The next row is the mirror case: 604799 is 4 s before second 3 of week
    // 1621.
    QTest::newRow("rolled over") << 1620 << 604790 << 5 << 1621;
    QTest::newRow("late old-week observation") << 1621 << 3 << 604799 << 1620;
    // 100000 s back is less than half a week (302400 s), so the week does not change.
    QTest::newRow("a day back stays") << 1620 << 300000 << 200000 << 1620;
  }
  void gpsWeekChoice() {
    QFETCH(int, week);
    QFETCH(int, seconds);
    QFETCH(int, towSeconds);
    QFETCH(int, expectedWeek);
    Parser p(week, seconds);
    feed(*p, Enc::gpsObservations(1004, towSeconds * 1000u, false, {gpsSat(5)}));
    QCOMPARE(p->completedEpoch().week, expectedWeek);
    // The parser's own time follows the observation, backwards as well, and becomes the reference
    // for the next message.
    QCOMPARE(p->gpsWeek, expectedWeek);
    QCOMPARE(p->gpsSeconds, towSeconds);
  }

  void lateObservationDoesNotShiftStream() {
    Parser p(1620, 604799);
    // The time moves over the week boundary, back and forward again: 2 s belongs to week 1621,
    // 604799 s to 1620, and 3 s to 1621 once more. Each step is judged from the time the previous
    // one left, so a late message must not leave the following ones a week off.
    feed(*p, Enc::gpsObservations(1004, 2000, false, {gpsSat(5)}));
    QCOMPARE(p->completedEpoch().week, 1621);
    feed(*p, Enc::gpsObservations(1004, 604799000u, false, {gpsSat(6)}));
    QCOMPARE(p->completedEpoch().week, 1620);
    feed(*p, Enc::gpsObservations(1004, 3000, false, {gpsSat(5)}));
    QCOMPARE(p->completedEpoch().week, 1621);
  }

  void satelliteNumbers_data() {
    QTest::addColumn<bool>("glonass");
    QTest::addColumn<int>("id");
    QTest::addColumn<zeqSatellite>("expected");
    QTest::newRow("GPS 1") << false << 1 << zeqSatellite::gps(1);
    // IDs 33 to 39 in a GPS message stay GPS numbers. From 40 on they are SBAS, with the PRN 80
    // higher: 40 is 120 and 63 is 143.
    QTest::newRow("GPS 33 as sent") << false << 33 << zeqSatellite::gps(33);
    QTest::newRow("GPS 39 as sent") << false << 39 << zeqSatellite::gps(39);
    QTest::newRow("SBAS 40") << false << 40 << zeqSatellite::sbas(120);
    QTest::newRow("SBAS 63") << false << 63 << zeqSatellite::sbas(143);
    QTest::newRow("GLONASS 1") << true << 1 << zeqSatellite::glonass(1);
    QTest::newRow("GLONASS 5") << true << 5 << zeqSatellite::glonass(5);
    QTest::newRow("GLONASS 24") << true << 24 << zeqSatellite::glonass(24);
  }
  void satelliteNumbers() {
    QFETCH(bool, glonass);
    QFETCH(int, id);
    QFETCH(zeqSatellite, expected);
    Parser p;
    const QByteArray f = glonass ? Enc::glonassObservations(1012, 3600000, false, {gpsSat(id)})
                                 : Enc::gpsObservations(1004, 200000000, false, {gpsSat(id)});
    feed(*p, f);
    QCOMPARE(p->completedEpoch().satCount, 1);
    QCOMPARE(p->completedEpoch().satellites[0], expected);
  }

  void glonassDiscardedSlotLeavesNothing() {
    Parser p;
    // Slots 0 and 25 lie outside the valid 1 to 24. They carry complete measurements and stand
    // before and after the good satellite, so anything they left behind would show up in entry 0
    // or entry 1.
    Sat bad = gpsSat(0, 5555, 3);
    Sat bad2 = gpsSat(25, 5555, 3);
    Sat good = gpsSat(7, 1000, 0);
    // With L2 marked invalid and both signal strengths 0, only the L1 range and phase may be
    // flagged. Each remaining bit would have to come from a discarded slot.
    good.l2Difference = Enc::invalidL2Difference;
    good.l2Phase = Enc::invalidPhase;
    good.l1Cnr = 0;
    good.l2Cnr = 0;
    feed(*p, Enc::glonassObservations(1012, 3600000, false, {bad, good, bad2}));
    const Rtcm3EpochData& e = p->completedEpoch();
    QCOMPARE(e.satCount, 1);
    QCOMPARE(e.satellites[0], zeqSatellite::glonass(7));
    QCOMPARE(e.valueFlags[0], (1 << RTCM3_C1) | (1 << RTCM3_L1C));
    QCOMPARE(e.values[0][RTCM3_C1], 1000 * kDF041GlonassL1Pseudorange);
    QCOMPARE(e.snrL1[0], 0);
    // The entry behind the last used one must still be in its empty state, not just excluded by
    // the count.
    QCOMPARE(e.satellites[1], zeqSatellite());
    QCOMPARE(e.valueFlags[1], 0);
  }

  void glonassWavelengthsFromChannel() {
    Parser p;
    Sat s = gpsSat(3, 100000, 2);
    // Channel -4 in its sent form. GLONASS satellites transmit on different frequencies, so the
    // wavelengths for both phases depend on this field; a channel other than 0 shows that it is
    // used.
    s.channel = 7 - 4;
    s.l2Code = 0;
    feed(*p, Enc::glonassObservations(1012, 3600000, false, {s}));
    const Rtcm3EpochData& e = p->completedEpoch();
    const double range = 100000 * kDF041GlonassL1Pseudorange + 2 * kDF044GlonassAmbiguity;
    const double wl1 = glonassL1Wavelength(-4);
    const double wl2 = glonassL2Wavelength(-4);
    QVERIFY(std::fabs(e.values[0][RTCM3_C1] - range) < 1e-6);
    QVERIFY(std::fabs(e.values[0][RTCM3_L1C] - (range + 1234 * 0.0005) / wl1) < 1e-6);
    QVERIFY(std::fabs(e.values[0][RTCM3_C2] - (range + 50 * 0.02)) < 1e-6);
    QVERIFY(std::fabs(e.values[0][RTCM3_L2C] - (range - 2000 * 0.0005) / wl2) < 1e-6);
    QVERIFY(e.valueFlags[0] & (1 << RTCM3_S2C));
  }

  void invalidL1PhaseStoresNoL1() {
    Parser p;
    Sat s = gpsSat(9, 1000, 70);
    // The L1 range field itself remains valid, yet neither range nor phase of L1 is stored. The
    // range still serves as the base for the L2 values.
    s.l1Phase = Enc::invalidPhase;
    feed(*p, Enc::gpsObservations(1004, 200000000, false, {s}));
    const Rtcm3EpochData& e = p->completedEpoch();
    QCOMPARE(e.valueFlags[0] & ((1 << RTCM3_C1) | (1 << RTCM3_L1C)), 0);
    QCOMPARE(e.values[0][RTCM3_C1], 0.0);
    // L2 still gets its ambiguity term.
    QVERIFY(std::fabs(e.values[0][RTCM3_P2] - (1000 * 0.02 + 50 * 0.02 + 70 * kDF014GpsAmbiguity)) <
            1e-6);
    // No satellite had an ambiguity added: ranges only modulo 1 ms.
    QCOMPARE(p->messageType, 1004);
  }

  void pCodeSlots() {
    Parser p;
    Sat s = gpsSat(9, 1000, 0);
    // The reverse of the gpsSat defaults: P slots on L1 and C slots on L2.
    s.l1Code = 1;
    s.l2Code = 0;
    feed(*p, Enc::gpsObservations(1004, 200000000, false, {s}));
    QCOMPARE(p->completedEpoch().valueFlags[0],
             (1 << RTCM3_P1) | (1 << RTCM3_L1P) | (1 << RTCM3_S1P) | (1 << RTCM3_C2) |
                 (1 << RTCM3_L2C) | (1 << RTCM3_S2C));
  }

  void epochLockTimesAreThoseOfItsMessages() {
    Parser p;
    // The same satellite appears in two consecutive epochs with different lock times. The second
    // message closes the first epoch while it is being decoded, so its lock time of 4 must not
    // reach the completed record.
    Sat a = gpsSat(5);
    a.l1Lock = 3;
    Sat b = gpsSat(5);
    b.l1Lock = 4;
    feed(*p, Enc::gpsObservations(1004, 200000000, true, {a}));
    feed(*p, Enc::gpsObservations(1004, 200001000, true, {b}));
    QCOMPARE(p->completedEpoch().lockTimeL1[0], 3);
    QCOMPARE(p->currentEpoch().lockTimeL1[0], 4);
  }

  // GLONASS time of day placed near the parser's time, milliseconds kept.
  void glonassEpochTime_data() {
    QTest::addColumn<int>("week");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<int>("todMs");
    QTest::addColumn<int>("expectedWeek");
    QTest::addColumn<double>("expectedMs");
    // Week 1620 day 0 (2011-01-23): GPS - UTC 15 s, Moscow UTC + 3 h.
    // GPS second 75615 = 21:00:00 UTC = 00:00:00 Moscow of day 1.
    QTest::newRow("same day with ms") << 1620 << 75625 << 10500 << 1620 << 75625500.0;
    // 86399.5 s is half a second before Moscow midnight, so the epoch is 75615 - 0.5 = 75614.5 s.
    // Taken as the current day it would land almost 24 hours ahead.
    QTest::newRow("previous day") << 1620 << 75625 << 86399500 << 1620 << 75614500.0;
    QTest::newRow("next day") << 1620 << 75605 << 5000 << 1620 << 75620000.0;
    // Second 0 of the week is 02:59:45 in Moscow. The time 02:59:40 is therefore 5 s before it,
    // which is second 604795 of week 1619.
    QTest::newRow("previous week") << 1620 << 10 << ((2 * 60 + 59) * 60 + 40) * 1000 << 1619
                                   << 604795000.0;
  }
  void glonassEpochTime() {
    QFETCH(int, week);
    QFETCH(int, seconds);
    QFETCH(int, todMs);
    QFETCH(int, expectedWeek);
    QFETCH(double, expectedMs);
    Parser p(week, seconds);
    feed(*p, Enc::glonassObservations(1012, static_cast<std::uint32_t>(todMs), false,
                                      {gpsSat(3)}));
    QCOMPARE(p->completedEpoch().week, expectedWeek);
    QCOMPARE(p->completedEpoch().epochTimeMs, expectedMs);
  }

  // Messages that do not hold their fields, or too many satellites, change nothing.
  void droppedWhole_data() {
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<int>("type");
    QByteArray f = Enc::gpsObservations(1004, 200000000, false, {gpsSat(1), gpsSat(2)});
    // Payloads are taken out of good frames, shortened or altered, and framed again by Enc::frame.
    // The new checksum is correct, so the parser has to reject the message on its content.
    QByteArray payload = f.mid(3, f.size() - 6);
    QTest::newRow("1004 cut short") << Enc::frame(payload.left(payload.size() - 10)) << 1004;
    QByteArray g = Enc::glonassObservations(1012, 3600000, false, {gpsSat(1)});
    QTest::newRow("1012 cut short") << Enc::frame(g.mid(3, g.size() - 8)) << 1012;
    QByteArray h = Enc::gpsObservations(1001, 200000000, false, {gpsSat(1)});
    QByteArray hp = h.mid(3, h.size() - 6);
    // Type, station, time and synchronous flag take 12 + 12 + 30 + 1 = 55 bits, so the five count
    // bits are bits 55 to 59. The upper half of byte 7 holds the low four of them.
    hp[7] = char(hp[7] | 0xF0);  // satellite count 15 or 31
    QTest::newRow("count beyond payload") << Enc::frame(hp) << 1001;
    QByteArray r = Enc::referencePoint(100, 200, 300, 1);
    QTest::newRow("1006 cut short") << Enc::frame(r.mid(3, r.size() - 7)) << 1006;
    QByteArray d = Enc::antennaDescriptor(1007, "ABCDEFGH");
    // Ten payload bytes hold the type, station and length in the first four, leaving six of the
    // eight announced characters.
    QTest::newRow("descriptor beyond payload") << Enc::frame(d.mid(3, 10)) << 1007;
    QByteArray e = Enc::gpsEphemeris(gpsephemeris());
    QTest::newRow("1019 cut short") << Enc::frame(e.mid(3, 50)) << 1019;
    QByteArray ge = Enc::glonassEphemeris(glonassephemeris());
    QTest::newRow("1020 cut short") << Enc::frame(ge.mid(3, 30)) << 1020;
  }
  void droppedWhole() {
    QFETCH(QByteArray, frame);
    QFETCH(int, type);
    Parser p;
    Rtcm3ParserState* before = new Rtcm3ParserState(*p);
    // An epoch is left open at second 100000 before the bad frame arrives. The cut observation
    // messages carry other times, so taking over a time too early would close this epoch or move
    // the parser's clock. The copy of the state is renewed afterwards, as it has to describe the
    // moment just before the bad frame.
    feed(*p, Enc::gpsObservations(1004, 100000000, true, {gpsSat(9)}));
    *before = *p;
    const auto results = feed(*p, frame);
    QCOMPARE(results.size(), size_t(1));
    QCOMPARE(outcomes(results), QStringList{"dropped " + QString::number(type)});
    QCOMPARE(p->gpsSeconds, before->gpsSeconds);
    QCOMPARE(p->currentEpoch().satCount, 1);
    QCOMPARE(p->currentEpoch().epochTimeMs, 100000000.0);
    QCOMPARE(p->antennaX, before->antennaX);
    QCOMPARE(QByteArray(p->antennaDescriptor), QByteArray(before->antennaDescriptor));
    QCOMPARE(p->ephemerisGPS.prn, before->ephemerisGPS.prn);
    QCOMPARE(p->ephemerisGLONASS.flags, before->ephemerisGLONASS.flags);
    delete before;
  }

  // GPS 1 to 32 with SBAS 120 to 127 in two GPS messages and GLONASS slots
  // 1 to 24: 64 entries of one epoch, every one kept with its own values.
  // One satellite more finds the record full and is left out; the known
  // satellite of its message is still updated and the epoch completes.
  void epochOfSixtyFourEntries() {
    Parser p;
    const std::uint32_t gpsMs = 200000000;
    const std::uint32_t glonassMs = ((10 * 60 + 33) * 60 + 5) * 1000;  // GPS second 200000
    std::vector<Sat> gps, gpsAndSbas, glonass;
    // A message holds at most 31 satellites because its count has five bits, so GPS 32 has to go
    // into the second message together with the SBAS satellites.
    for (int i = 1; i <= 31; ++i) gps.push_back(gpsSat(i, 1000000 + i));
    gpsAndSbas.push_back(gpsSat(32, 1000032));
    for (int i = 40; i <= 47; ++i) gpsAndSbas.push_back(gpsSat(i, 1000000 + i));
    for (int i = 1; i <= 24; ++i) glonass.push_back(gpsSat(i, 2000000 + i));
    QCOMPARE(outcomes(feed(*p, Enc::gpsObservations(1004, gpsMs, true, gps))), QStringList{"1004"});
    QCOMPARE(outcomes(feed(*p, Enc::gpsObservations(1004, gpsMs, true, gpsAndSbas))),
             QStringList{"1004"});
    QCOMPARE(outcomes(feed(*p, Enc::glonassObservations(1012, glonassMs, true, glonass))),
             QStringList{"1012"});
    QCOMPARE(p->currentEpoch().satCount, 64);
    // ID 48, SBAS PRN 128, would be the 65th entry. GPS 5 comes after it in the message and gets a
    // new range, which shows that decoding goes on past the satellite that did not fit.
    const std::vector<Sat> beyond = {gpsSat(48, 1000048), gpsSat(5, 3000005)};
    QCOMPARE(outcomes(feed(*p, Enc::gpsObservations(1004, gpsMs, false, beyond))),
             QStringList{"epoch 1004"});

    const Rtcm3EpochData& e = p->completedEpoch();
    QCOMPARE(e.satCount, 64);
    QCOMPARE(e.epochTimeMs, double(gpsMs));
    std::vector<zeqSatellite> satellites(e.satellites, e.satellites + e.satCount);
    // Entries keep the order in which the satellites first arrived; updating GPS 5 does not move
    // it.
    std::vector<zeqSatellite> expected;
    for (int i = 1; i <= 32; ++i) expected.push_back(zeqSatellite::gps(i));
    for (int i = 120; i <= 127; ++i) expected.push_back(zeqSatellite::sbas(i));
    for (int i = 1; i <= 24; ++i) expected.push_back(zeqSatellite::glonass(i));
    QVERIFY(satellites == expected);
    for (int j = 0; j < e.satCount; ++j) {
      const zeqSatellite& n = e.satellites[j];
      const bool glo = n.system == 'R';
      // The 6-bit ID sent: an SBAS PRN less 80.
      const int id = n.system == 'S' ? n.number + zeqSatellite::sbasPrnOffset - 80 : n.number;
      // The ranges were made from the ID, so each entry has its own value and a mix-up between
      // entries is noticed. SBAS 120 was sent as ID 40 and must show 1000040, GLONASS 5 must show
      // 2000005, and GPS 5 shows the later 3000005.
      const std::uint32_t range = n == zeqSatellite::gps(5) ? 3000005 : (glo ? 2000000 : 1000000) + id;
      const double unit = glo ? kDF044GlonassAmbiguity : kDF014GpsAmbiguity;
      const double c1 = range * 0.02 + 70 * unit;
      QCOMPARE(e.values[j][RTCM3_C1], c1);
      QVERIFY(e.valueFlags[j] & (1 << RTCM3_P2));
      QCOMPARE(e.lockTimeL1[j], 100);
    }
  }

  // The encoder's helper for measurements gives back what it was given.
  void measurementsRoundTrip_data() {
    QTest::addColumn<bool>("glonass");
    QTest::newRow("GPS") << false;
    QTest::newRow("GLONASS") << true;
  }
  void measurementsRoundTrip() {
    QFETCH(bool, glonass);
    // GLONASS channel 0 is used for the conversion to cycles here and must match the channel the
    // encoder puts in the message.
    const double wl1 = glonass ? glonassL1Wavelength(0) : kGpsL1Wavelength;
    const double wl2 = glonass ? glonassL2Wavelength(0) : kGpsL2Wavelength;
    const double c1 = 21234567.89, p2 = 21234571.23;
    const double l1 = c1 / wl1 + 12.345, l2 = p2 / wl2 - 6.789;
    Sat s = Enc::satelliteFromMeasurements(3, c1, l1, wl1, p2, l2, wl2, 45.25, 38.5, glonass);
    Parser p;
    const QByteArray f = glonass ? Enc::glonassObservations(1012, 3600000, false, {s})
                                 : Enc::gpsObservations(1004, 200000000, false, {s});
    QCOMPARE(outcomes(feed(*p, f)), QStringList{glonass ? "epoch 1012" : "epoch 1004"});
    const double* v = p->completedEpoch().values[0];
    // Ranges are sent in steps of 0.02 m, so rounding can cost up to 0.01 m. The phases are
    // allowed one step of 0.0005 m, converted to cycles. The signal strengths are multiples of
    // 0.25 and come back exactly.
    QVERIFY(std::fabs(v[RTCM3_C1] - c1) <= 0.01);
    QVERIFY(std::fabs(v[RTCM3_P2] - p2) <= 0.01);
    QVERIFY(std::fabs(v[RTCM3_L1C] - l1) <= 0.0005 / wl1);
    QVERIFY(std::fabs(v[RTCM3_L2P] - l2) <= 0.0005 / wl2);
    QCOMPARE(v[RTCM3_S1C], 45.25);
    QCOMPARE(v[RTCM3_S2P], 38.5);
  }

  void referencePoint_data() {
    QTest::addColumn<double>("height");
    QTest::addColumn<int>("type");
    // A negative height selects the 1005 message, which has no height field; otherwise the encoder
    // writes 1006.
    QTest::newRow("1005") << -1.0 << 1005;
    QTest::newRow("1006") << 1.2345 << 1006;
  }
  void referencePoint() {
    QFETCH(double, height);
    QFETCH(int, type);
    Parser p;
    QCOMPARE(outcomes(feed(*p, Enc::referencePoint(4581694.6288, -556114.3725, 4389358.4678,
                                                   height))),
             QStringList{QString::number(type)});
    // Coordinates are kept in units of 0.1 mm, as sent: 4581694.6288 m becomes 45816946288. The
    // numbers need more than 32 bits, and the negative Y checks the sign of the wide field.
    QCOMPARE(p->antennaX, 45816946288.0);
    QCOMPARE(p->antennaY, -5561143725.0);
    QCOMPARE(p->antennaZ, 43893584678.0);
    QCOMPARE(p->antennaHeight, type == 1006 ? 12345.0 : 0.0);
  }

  void antennaDescriptor_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("descriptor");
    QTest::newRow("1007") << 1007 << QByteArray("ASH701945E_M    NONE");
    QTest::newRow("1008") << 1008 << QByteArray("AOAD/M_T");
    QTest::newRow("1033") << 1033 << QByteArray("LEIAR10         NONE");
    QTest::newRow("empty") << 1008 << QByteArray();
    // 255 characters is the most the 8-bit length field can announce, and the buffer must also
    // have room for the terminating zero.
    QTest::newRow("longest") << 1033 << QByteArray(255, 'A');
  }
  void antennaDescriptor() {
    QFETCH(int, type);
    QFETCH(QByteArray, descriptor);
    Parser p;
    // Old text is placed in the buffer first, so the empty descriptor has to clear it rather than
    // leave it in place.
    std::strcpy(p->antennaDescriptor, "OLD");
    QCOMPARE(outcomes(feed(*p, Enc::antennaDescriptor(type, descriptor, "123"))),
             QStringList{QString::number(type)});
    QCOMPARE(QByteArray(p->antennaDescriptor), descriptor);
  }

  void obsTypeTable() {
    Parser p;
    setupObsTypes(*p);
    QCOMPARE(p->obsTypeCount, 10);
    // The first four types have a single slot. The other six have a pair, the main one even and
    // the alternative directly behind it, such as 4 and 5. An alternative flag of 0 means there is
    // none, and the alternative slot is then not checked.
    const int slot[10] = {0, 1, 2, 3, 4, 6, 8, 10, 12, 14};
    const int alt[10] = {0, 0, 0, 0, 5, 7, 9, 11, 13, 15};
    for (int i = 0; i < 10; ++i) {
      QCOMPARE(p->obsTypeSlot[i], slot[i]);
      QCOMPARE(p->obsTypeFlag[i], 1 << slot[i]);
      QCOMPARE(p->obsTypeAltFlag[i], i < 4 ? 0 : 1 << alt[i]);
      if (i >= 4) QCOMPARE(p->obsTypeAltSlot[i], alt[i]);
    }
  }

  void gpsEphemerisRoundTrip() {
    // The message carries only ten bits of the week, so the result depends on the current date.
    // The clock is set to the first day of week 2328 to make it independent of when the test runs.
    setOfflineClock(QDateTime(QDate(2024, 8, 18), QTime(21, 0), Qt::UTC));
    gpsephemeris e;
    e.prn = 40 + 80;
    e.gpsWeek = 2328;
    e.uraIndex = 7;
    e.flags = GPSEPHF_L2PCODE | GPSEPHF_L2CACODE | GPSEPHF_L2PCODEDATA;
    // The values are whole numbers times the scale of their field, so nothing is lost in rounding.
    // Angles use this shortened value of pi, the one laid down for GPS ephemerides; a more exact
    // one would give different numbers.
    e.IDOT = -3 * 3.1415926535898 * std::ldexp(1.0, -43);
    e.IODE = 77;
    // The last 16 s step in a week: 604784 s.
    e.TOC = 37799 * 16;
    e.af2 = std::ldexp(1.0, -55);
    e.af1 = -5 * std::ldexp(1.0, -43);
    e.af0 = -123456 * std::ldexp(1.0, -31);
    e.IODC = 1000;
    e.Crs = -20.5;
    e.deltaN = 1000 * 3.1415926535898 * std::ldexp(1.0, -43);
    e.M0 = -2000000000.0 * 3.1415926535898 * std::ldexp(1.0, -31);
    e.Cuc = 77 * std::ldexp(1.0, -29);
    // 4000000000 does not fit a signed 32-bit number, so this field and sqrtA check unsigned
    // reading, while M0 and the other negative values check the sign.
    e.e = 4000000000.0 * std::ldexp(1.0, -33);
    e.Cus = -77 * std::ldexp(1.0, -29);
    e.sqrtA = 4000000000.0 * std::ldexp(1.0, -19);
    e.TOE = 7200;
    e.Cic = 1 * std::ldexp(1.0, -29);
    e.OMEGA0 = 1 * 3.1415926535898 * std::ldexp(1.0, -31);
    e.Cis = -1 * std::ldexp(1.0, -29);
    e.i0 = 700000000 * 3.1415926535898 * std::ldexp(1.0, -31);
    e.Crc = 300.25;
    e.omega = -3 * 3.1415926535898 * std::ldexp(1.0, -31);
    e.OMEGADOT = -8000000 * 3.1415926535898 * std::ldexp(1.0, -43);
    e.TGD = -7 * std::ldexp(1.0, -31);
    e.svHealth = 63;
    Parser p;
    QCOMPARE(outcomes(feed(*p, Enc::gpsEphemeris(e))), QStringList{"1019"});
    const gpsephemeris& d = p->ephemerisGPS;
    QCOMPARE(d.prn, 120);
    QCOMPARE(d.gpsWeek, 2328);
    QCOMPARE(d.uraIndex, 7);
    QCOMPARE(d.flags, 7);
    QCOMPARE(d.IODE, 77);
    QCOMPARE(d.IODC, 1000);
    QCOMPARE(d.TOC, 604784);
    QCOMPARE(d.TOE, 7200);
    QCOMPARE(d.TOW, 0);
    QCOMPARE(d.svHealth, 63);
    // Both arrays must list the fields in the same order, as they are compared by index; a new
    // field has to be added to both and to the count of 19.
    const double got[] = {d.IDOT, d.af2, d.af1, d.af0, d.Crs, d.deltaN, d.M0, d.Cuc, d.e,
                          d.Cus, d.sqrtA, d.Cic, d.OMEGA0, d.Cis, d.i0, d.Crc, d.omega,
                          d.OMEGADOT, d.TGD};
    const double want[] = {e.IDOT, e.af2, e.af1, e.af0, e.Crs, e.deltaN, e.M0, e.Cuc, e.e,
                           e.Cus, e.sqrtA, e.Cic, e.OMEGA0, e.Cis, e.i0, e.Crc, e.omega,
                           e.OMEGADOT, e.TGD};
    for (int i = 0; i < 19; ++i) QCOMPARE(got[i], want[i]);
  }

  // The 10-bit week resolved to the week nearest the current GPS time.
  void gpsEphemerisWeek_data() {
    QTest::addColumn<QDate>("today");
    QTest::addColumn<int>("week");
    QTest::addColumn<int>("expected");
    // Week 1535 lies where both examples of 1024 + field hold.
    QTest::newRow("field 0 in 2009") << QDate(2009, 6, 7) << 1024 << 1024;
    // A field of 1023 can mean week 1023 or 2047, both 512 weeks from week 1535; the later one is
    // expected.
    QTest::newRow("field 1023 in 2009") << QDate(2009, 6, 7) << 2047 << 2047;
    // 2327 is sent as 2327 - 2 * 1024 = 279 and has to come back with both rollovers added,
    // although the clock is already in the following week.
    QTest::newRow("2024") << QDate(2024, 8, 18) << 2327 << 2327;
    QTest::newRow("2019 after rollover") << QDate(2019, 4, 10) << 2048 << 2048;
    // The rollover to week 2048 was on 7 April 2019. Six days earlier the field was still 1023 and
    // must not be taken for a week of the next cycle.
    QTest::newRow("2019 before rollover") << QDate(2019, 4, 1) << 2047 << 2047;
  }
  void gpsEphemerisWeek() {
    QFETCH(QDate, today);
    QFETCH(int, week);
    QFETCH(int, expected);
    setOfflineClock(QDateTime(today, QTime(12, 0), Qt::UTC));
    gpsephemeris e;
    e.prn = 3;
    e.gpsWeek = week;
    Parser p;
    feed(*p, Enc::gpsEphemeris(e));
    QCOMPARE(p->ephemerisGPS.gpsWeek, expected);
    QCOMPARE(p->ephemerisGPS.prn, 3);
  }

  void glonassEphemeris() {
    glonassephemeris e;
    e.slotNumber = 24;
    e.frequencyNumber = -7;
    e.flags = GLOEPHF_UNHEALTHY | GLOEPHF_ALMANACHEALTHOK | GLOEPHF_ALMANACHEALTHY |
              GLOEPHF_P10TRUE | GLOEPHF_P11TRUE | GLOEPHF_P2TRUE | GLOEPHF_P3TRUE;
    e.tk = 86370;
    e.tb = 95 * 900;
    e.xPos = -std::ldexp(1.0, -11);
    e.xVel = 3 * std::ldexp(1.0, -20);
    e.xAcc = -2 * std::ldexp(1.0, -30);
    e.yPos = 12345678 * std::ldexp(1.0, -11);
    e.yVel = -4000000 * std::ldexp(1.0, -20);
    e.yAcc = 15 * std::ldexp(1.0, -30);
    // This value, zVel, gamma and tau are at the limits of their fields: 67108863 is 2^26 - 1,
    // 8388607 is 2^23 - 1, 1023 is 2^10 - 1 and 2097151 is 2^21 - 1. Together with the small
    // negative values they check how sign and magnitude are read.
    e.zPos = -67108863 * std::ldexp(1.0, -11);
    e.zVel = 8388607 * std::ldexp(1.0, -20);
    e.zAcc = 0;
    e.gamma = -1023 * std::ldexp(1.0, -40);
    e.tau = 2097151 * std::ldexp(1.0, -30);
    e.E = 31;
    Parser p(1700, 4321);
    QCOMPARE(outcomes(feed(*p, Enc::glonassEphemeris(e))), QStringList{"1020"});
    const glonassephemeris& d = p->ephemerisGLONASS;
    // Seven flags were set in e. The eighth, GLOEPHF_PAVAILABLE, comes out without having been
    // set.
    QCOMPARE(d.flags, 255);
    QCOMPARE(d.slotNumber, 24);
    QCOMPARE(d.frequencyNumber, -7);
    QCOMPARE(d.tk, 86370);
    QCOMPARE(d.tb, 85500);
    QCOMPARE(d.E, 31);
    // The GPS week and second are not taken from e but from the parser's own time, 1700 and 4321.
    QCOMPARE(d.gpsWeek, 1700);
    QCOMPARE(d.gpsTow, 4321);
    const double got[] = {d.xPos, d.xVel, d.xAcc, d.yPos, d.yVel, d.yAcc,
                          d.zPos, d.zVel, d.zAcc, d.gamma, d.tau};
    const double want[] = {e.xPos, e.xVel, e.xAcc, e.yPos, e.yVel, e.yAcc,
                           e.zPos, e.zVel, e.zAcc, e.gamma, e.tau};
    for (int i = 0; i < 11; ++i) QCOMPARE(got[i], want[i]);
    // Sent to the same parser, so flags left over from the first ephemeris would show.
    glonassephemeris plain;
    plain.frequencyNumber = -7;
    feed(*p, Enc::glonassEphemeris(plain));
    QCOMPARE(p->ephemerisGLONASS.flags, GLOEPHF_PAVAILABLE);
  }

  void updateGpsTimeDayChoice_data() {
    QTest::addColumn<int>("week");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<int>("todMs");
    QTest::addColumn<int>("expectedWeek");
    QTest::addColumn<int>("expectedSeconds");
    // Week 1620 day 0: Moscow midnight of day 1 is GPS second 75615.
    QTest::newRow("next day") << 1620 << 75605 << 5000 << 1620 << 75620;
    // Second 75617 is 00:00:02 in Moscow, so 23:59:58 is 4 s back on the day before: 75613.
    QTest::newRow("previous day") << 1620 << 75617 << 86398000 << 1620 << 75613;
    // GPS second 0 of a week in 2011 is 02:59:45 Moscow time.
    QTest::newRow("into next week") << 1620 << 604790 << 3 * 3600 * 1000 + 5000 << 1621 << 20;
    // Second 5 is 02:59:50 in Moscow; 02:59:40 is 10 s earlier and falls in the week before.
    QTest::newRow("into previous week") << 1621 << 5 << (2 * 3600 + 59 * 60 + 40) * 1000
                                        << 1620 << 604795;
  }
  void updateGpsTimeDayChoice() {
    QFETCH(int, week);
    QFETCH(int, seconds);
    QFETCH(int, todMs);
    QFETCH(int, expectedWeek);
    QFETCH(int, expectedSeconds);
    // Week and seconds are both input and output: the time passed in is the reference and is
    // overwritten by the result.
    updateGpsTime(week, seconds, todMs);
    QCOMPARE(week, expectedWeek);
    QCOMPARE(seconds, expectedSeconds);
  }

  // One stream's remembered day must never lend its leap seconds to another:
  // a stream running through the leap second at the end of 2016, forth and
  // back, places every epoch as a fresh look-up does.
  void rememberedLeapSecondsFollowTheDay() {
    // GPS week 1929 began on 2016-12-25; the second was inserted at the end
    // of its day 6, GPS second 604800 - 86400 + 86400 + 17.
    Rtcm3LeapSecondsCache cache = {0, 0};
    // The cache is kept over both passes. In the first, the day it remembers is followed by later
    // ones; in the second, by earlier ones, so a cache that only checked for a newer day would
    // fail here.
    for (int pass = 0; pass < 2; ++pass) {
      for (int step = 0; step <= 200; ++step) {
        // Runs from 100000 s before the leap second to 99400 s after it in steps of 997 s, which
        // covers more than a day on each side and meets varying times of day.
        const int offset = (pass == 0 ? step : 200 - step) * 997 - 100000;
        int week = 1929 + (604817 + offset) / 604800;
        int seconds = (604817 + offset) % 604800;
        // The 17 s are kept on both sides of the leap second. This only shapes the input: both
        // calls receive the same time of day, and just their agreement is tested.
        const int todMs = ((seconds + 3 * 3600 - 17) % 86400) * 1000 + 250;
        int freshWeek = week;
        int freshSeconds = seconds;
        // This overload has no cache and serves as the reference; both calls start from equal
        // copies of the time.
        updateGpsTime(freshWeek, freshSeconds, todMs);
        updateGpsTime(week, seconds, todMs, cache);
        QCOMPARE(week, freshWeek);
        QCOMPARE(seconds, freshSeconds);
      }
    }
  }
};

// Provides a main function without a GUI application. The .moc file has to be included because a
// class with Q_OBJECT is defined in this source file rather than in a header.
QTEST_GUILESS_MAIN(TestRtcm3Parser)
#include "test_rtcm3Parser.moc"
