// RTCM 2 station, antenna and observation messages.
#include <QtTest>

#include "core/gnssConstants.h"
#include "decoders/rtcm2/RTCM2_03.h"
#include "decoders/rtcm2/RTCM2_22.h"
#include "decoders/rtcm2/RTCM2_23.h"
#include "decoders/rtcm2/RTCM2_24.h"
#include "decoders/rtcm2/RTCM2_ObsEpoch.h"
#include "decoders/rtcm2/RTCM2packet.h"
#include "support/Rtcm2TestEncoder.h"
#include "support/SatelliteText.h"

namespace {


// Encodes one message and reads it back through RTCM2packet, so the extractors get packets that
// went through the real framing. A lead word goes first because the parity of a header depends on
// the last two bits of the word before it. nWords forces the number of data words, to cut or
// lengthen a message; the default leaves that to the encoder. A packet that cannot be read ends
// the run through qFatal.
RTCM2packet makePacket(int type, unsigned zCount, const Rtcm2Bits& bits, int nWords = -1) {
  Rtcm2TestEncoder enc;
  QByteArray buf = enc.leadWord(false);
  buf += enc.packet(type, zCount, bits, 205, 0, nWords);
  RTCM2packet p;
  if (p.readPacket(buf) != RTCM2packet::PacketRead) qFatal("test packet not read");
  return p;
}

// Three 32-bit coordinates make 96 bits, exactly four data words of 24 bits.
Rtcm2Bits bitsOf3(qint64 x, qint64 y, qint64 z) {
  Rtcm2Bits b;
  b.addSigned(x, 32).addSigned(y, 32).addSigned(z, 32);
  return b;
}

// Each coordinate is split into 32 signed upper bits and six low bits. Only X varies: Y is fixed
// at -2 * 64 + 3 = -125 counts and Z at 5 * 64 = 320. With the flags, the 18-bit height and the
// padding this gives 144 bits, or six data words.
Rtcm2Bits bitsOf24(qint64 upperX, unsigned lowerX, bool glonass, bool hasHeight, unsigned height) {
  Rtcm2Bits b;
  b.addSigned(upperX, 32).add(lowerX, 6).add(0, 2);
  b.addSigned(-2, 32).add(3, 6).add(0, 2);
  b.addSigned(5, 32).add(0, 6);
  b.add(glonass ? 1 : 0, 1).add(hasHeight ? 1 : 0, 1).add(height, 18).add(0, 6);
  return b;
}

// The length fields are five bits wide, so a text can have at most 31 characters. They give the
// full length even when makePacket cuts the words afterwards, which is how a message comes to
// promise more than it holds.
Rtcm2Bits bitsOf23(const QByteArray& descriptor, bool withSerial, const QByteArray& serial) {
  Rtcm2Bits b;
  b.add(0, 2).add(withSerial ? 1 : 0, 1).add(descriptor.size(), 5);
  for (char c : descriptor) b.add(static_cast<unsigned char>(c), 8);
  if (withSerial) {
    b.add(0, 8).add(0, 3).add(serial.size(), 5);
    for (char c : serial) b.add(static_cast<unsigned char>(c), 8);
  }
  return b;
}

// The second value is 1000 counts higher, so swapped entries would show in the checks of index 0.
std::vector<Rtcm2ObsSat> gpsSats(std::int64_t value) {
  std::vector<Rtcm2ObsSat> sats(2);
  sats[0].id = 5;
  sats[0].value = value;
  sats[1].id = 0;  // PRN 32
  sats[1].value = value + 1000;
  return sats;
}

}  // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data fills the rows for the slot
// of the same name. Tests share no members; whatever a decoder keeps between messages is checked
// on one local object.
class TestRtcm2Messages : public QObject {
  Q_OBJECT

 private slots:
  void message3() {
    RTCM2_03 m;
    m.extract(makePacket(3, 10, bitsOf3(-238659278, -392291535, 441341998)));
    QVERIFY(m.valid);
    // Counts are hundredths of a metre: -238659278 becomes -2386592.78.
    QCOMPARE(m.x, -2386592.78);
    QCOMPARE(m.y, -3922915.35);
    QCOMPARE(m.z, 4413419.98);
    // five data words: not a message 3, the coordinates stay
    m.extract(makePacket(3, 10, bitsOf3(1, 2, 3), 5));
    QVERIFY(!m.valid);
    QCOMPARE(m.x, -2386592.78);
  }

  void message22() {
    RTCM2_22 m;
    Rtcm2Bits b;
    // One count is 1/25600 m, so 100 gives 0.00390625. Three bytes fill a single data word, which
    // leaves no L2 part, and dL2 stays 0.
    b.addSigned(100, 8).addSigned(-50, 8).addSigned(25, 8);
    m.extract(makePacket(22, 1, b));
    QVERIFY(m.valid);
    QCOMPARE(m.dL1[0], 0.00390625);
    QCOMPARE(m.dL1[1], -0.001953125);
    QCOMPARE(m.dL1[2], 0.0009765625);
    QCOMPARE(m.dL2[0], 0.0);
    // a message 22 without data words is skipped, not thrown
    m.extract(makePacket(22, 1, Rtcm2Bits()));
    // The flag is still true from the first message: skipping changes neither the flag nor the
    // offsets. The fresh object below shows that skipping does not set the flag either.
    QVERIFY(m.valid);
    QCOMPARE(m.dL1[0], 0.00390625);
    RTCM2_22 fresh;
    fresh.extract(makePacket(22, 1, Rtcm2Bits()));
    QVERIFY(!fresh.valid);
  }

  void message23_data() {
    QTest::addColumn<QByteArray>("descriptor");
    QTest::addColumn<bool>("withSerial");
    QTest::addColumn<QByteArray>("serial");
    QTest::addColumn<int>("nWords");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QByteArray>("antType");
    QTest::addColumn<QByteArray>("antSN");
    // 8 header bits and 5 * 8 character bits are 48, so the text ends exactly at the packet's end
    // and must still be accepted.
    QTest::newRow("five characters in two words") << QByteArray("TRM55") << false << QByteArray() << 2
                                                  << true << QByteArray("TRM55") << QByteArray();
    // 14 characters need 120 bits, but three words hold 72, enough for eight characters. The
    // partial text is not stored.
    QTest::newRow("descriptor cut short") << QByteArray("GPPNULLANTENNA") << false << QByteArray() << 3
                                          << false << QByteArray() << QByteArray();
    QTest::newRow("with serial number") << QByteArray("ASH701945") << true << QByteArray("12345") << -1
                                        << true << QByteArray("ASH701945") << QByteArray("12345");
    // The descriptor ends at bit 80 and is kept. The serial number would run to bit 152 while five
    // words end at 120, so a filled antType does not by itself mean a valid message.
    QTest::newRow("serial number cut short") << QByteArray("ASH701945") << true << QByteArray("1234567")
                                             << 5 << false << QByteArray("ASH701945") << QByteArray();
  }
  void message23() {
    QFETCH(QByteArray, descriptor);
    QFETCH(bool, withSerial);
    QFETCH(QByteArray, serial);
    QFETCH(int, nWords);
    QFETCH(bool, valid);
    QFETCH(QByteArray, antType);
    QFETCH(QByteArray, antSN);
    RTCM2_23 m;
    m.extract(makePacket(23, 1, bitsOf23(descriptor, withSerial, serial), nWords));
    QCOMPARE(m.valid, valid);
    QCOMPARE(m.antType, antType);
    QCOMPARE(m.antSN, antSN);
  }

  // The flag is set by hand first to prove that extract clears it. An empty message 23 invalidates
  // the object, whereas an empty message 22 leaves it as it was.
  void message23WithoutDataWords() {
    RTCM2_23 m;
    m.valid = true;
    m.extract(makePacket(23, 1, Rtcm2Bits()));
    QVERIFY(!m.valid);
  }

  void message24_data() {
    QTest::addColumn<qint64>("upper");
    QTest::addColumn<unsigned>("lower");
    QTest::addColumn<double>("x");
    // One 38-bit two's-complement number: the six low bits add, whatever
    // the sign of the upper part.
    QTest::newRow("negative upper part") << qint64(-1) << 10u << -0.0054;
    // -1 * 64 + 63 = -1 count, or -0.0001 m. Subtracting the low bits because the upper part is
    // negative would give -127 counts.
    QTest::newRow("minus one count") << qint64(-1) << 63u << -0.0001;
    QTest::newRow("positive upper part") << qint64(1) << 10u << 0.0074;
    // -372905123 * 64 + 63 = -23865927809 counts of 0.0001 m.
    QTest::newRow("real coordinate") << qint64(-372905123) << 63u << -2386592.7809;
    // This row and the next are the ends of the 38-bit range, -2^37 and 2^37 - 1 counts.
    QTest::newRow("most negative") << qint64(-2147483648LL) << 0u << -13743895.3472;
    QTest::newRow("largest") << qint64(2147483647) << 63u << 13743895.3471;
  }
  void message24() {
    QFETCH(qint64, upper);
    QFETCH(unsigned, lower);
    QFETCH(double, x);
    RTCM2_24 m;
    m.extract(makePacket(24, 1, bitsOf24(upper, lower, false, true, 12345)));
    QVERIFY(m.valid);
    QVERIFY(m.isGPS);
    QVERIFY(!m.isGLONASS);
    // Near 13.7 million neighbouring doubles are about 1.9e-9 apart, so for the extreme rows this
    // bound accepts only the identical double.
    QVERIFY(qAbs(m.x - x) < 1e-9);
    QVERIFY(qAbs(m.y - -0.0125) < 1e-12);
    QVERIFY(qAbs(m.z - 0.032) < 1e-12);
    QVERIFY(qAbs(m.height - 1.2345) < 1e-12);
    // without the height flag the height stays
    m.extract(makePacket(24, 1, bitsOf24(upper, lower, true, false, 999)));
    // The height field held 999 here, which would have read as 0.0999 had the flag been ignored.
    QVERIFY(m.isGLONASS);
    QVERIFY(qAbs(m.height - 1.2345) < 1e-12);
    // wrong length
    m.extract(makePacket(24, 1, bitsOf24(upper, lower, false, true, 1), 7));
    QVERIFY(!m.valid);
  }

  void observationMessagesIgnored_data() {
    QTest::addColumn<int>("nWords");
    QTest::addColumn<int>("frequency");
    QTest::newRow("one word") << 1 << 1;
    QTest::newRow("two words") << 2 << 1;
    QTest::newRow("four words") << 4 << 1;
    // The message has its full length, so only the frequency can cause the rejection; 1 and 2 are
    // the values used for L1 and L2.
    QTest::newRow("reserved frequency") << -1 << 3;
  }
  void observationMessagesIgnored() {
    QFETCH(int, nWords);
    QFETCH(int, frequency);
    RTCM2_ObsEpoch e;
    e.extract(makePacket(19, 100, rtcm2Observations(19, frequency, 0, gpsSats(1000)), nWords));
    // A rejected message must leave no satellites and no availability bit, or a later epoch could
    // count as complete without its data.
    QCOMPARE(e.count, 0);
    QCOMPARE(e.availability, 0);
  }

  // Phases and ranges on both frequencies arrive as separate messages with the same time, and the
  // epoch is complete only with the fourth.
  void gpsEpochCompletesAfterFourMessages() {
    RTCM2_ObsEpoch e;
    const unsigned z = 5000;  // 3000 s into the hour
    e.extract(makePacket(18, z, rtcm2Observations(18, 1, 123456, gpsSats(-2560))));
    e.extract(makePacket(18, z, rtcm2Observations(18, 2, 123456, gpsSats(-512))));
    e.extract(makePacket(19, z, rtcm2Observations(19, 1, 123456, gpsSats(1000000000))));
    QVERIFY(!e.epochComplete());
    e.extract(makePacket(19, z, rtcm2Observations(19, 2, 123456, gpsSats(1000000100))));
    QVERIFY(e.epochComplete());
    // 5000 * 0.6 s is 3000 s; the 123456 microseconds add 0.12 after rounding to hundredths.
    QCOMPARE(e.time, 3000.12);
    QCOMPARE(e.count, 2);
    QCOMPARE(e.satellites[0], zeqSatellite::gps(5));
    QCOMPARE(e.satellites[1], zeqSatellite::gps(32));
    // -2560 counts of 1/256 cycle are -10 cycles, stored as +10.
    QCOMPARE(e.phaseL1[0], 10.0);  // sign inverted
    QCOMPARE(e.phaseL2[0], 2.0);
    // Ranges count in steps of 0.02 m: 1000000000 * 0.02 = 20000000.
    QCOMPARE(e.rangeCA[0], 20000000.0);
    QCOMPARE(e.rangeL2[0], 20000002.0);
    QCOMPARE(e.lossL1[0], 0);
    // a fifth message of the same time after completion starts a new block
    e.extract(makePacket(19, z, rtcm2Observations(19, 1, 123456, gpsSats(5))));
    QVERIFY(!e.epochComplete());
    // Only the new message's bit is set, so the bits of the completed epoch were cleared and not
    // added to.
    QCOMPARE(e.availability, int(RTCM2_ObsEpoch::GPS_RANGE_L1));
    QCOMPARE(e.rangeCA[0], 0.1);
  }

  // Z-counts 10 and 11 are 6.0 s and 6.6 s. The phase from 6.0 s must not be paired with the range
  // from 6.6 s, so its availability bit goes.
  void newTimeDropsUnfinishedEpoch() {
    RTCM2_ObsEpoch e;
    e.extract(makePacket(18, 10, rtcm2Observations(18, 1, 0, gpsSats(1))));
    e.extract(makePacket(19, 11, rtcm2Observations(19, 1, 0, gpsSats(1))));
    QCOMPARE(e.availability, int(RTCM2_ObsEpoch::GPS_RANGE_L1));
    QCOMPARE(e.time, 6.6);
  }

  void glonassBeforeGpsIsDropped() {
    RTCM2_ObsEpoch e;
    std::vector<Rtcm2ObsSat> glo = gpsSats(100);
    for (auto& s : glo) s.glonass = true;
    e.extract(makePacket(18, 10, rtcm2Observations(18, 1, 0, glo)));
    QCOMPARE(e.count, 0);
    // The GLONASS data are dropped, but having seen them clears gpsOnly, and that changes what
    // counts as a complete epoch further down.
    QVERIFY(!e.gpsOnly);
    for (int type : {18, 19})
      for (int f : {1, 2}) e.extract(makePacket(type, 10, rtcm2Observations(type, f, 0, gpsSats(4))));
    QVERIFY(e.hasAllGpsKinds());
    QVERIFY(!e.epochComplete());  // now needs the GLONASS kinds as well
    for (int type : {18, 19})
      for (int f : {1, 2}) e.extract(makePacket(type, 10, rtcm2Observations(type, f, 0, glo)));
    QVERIFY(e.epochComplete());
    QCOMPARE(e.count, 4);
    // GLONASS satellites are appended after the GPS ones, so indexes 2 and 3 hold them.
    QCOMPARE(e.satellites[2], zeqSatellite::glonass(5));
    QCOMPARE(e.satellites[3], zeqSatellite::glonass(32));
  }

  void fixedPhase_data() {
    QTest::addColumn<double>("phase");
    QTest::addColumn<double>("rangeCA");
    QTest::addColumn<double>("rangeP1");
    QTest::addColumn<bool>("hasPhase");
    QTest::addColumn<double>("expected");
    // The range is 8389608.4 wavelengths and the phase 1000.5 cycles. The gap is closest to one
    // step of 8388608 cycles, so the result is 8388608 + 1000.5. The range only picks the whole
    // step; the fraction .5 comes from the phase.
    QTest::newRow("moved by one ambiguity")
        << 1000.5 << (8388608 + 1000.4) * kGpsL1Wavelength << 0.0 << true << 8389608.5;
    QTest::newRow("P1 range used when no C/A")
        << 1000.5 << 0.0 << (8388608 + 1000.4) * kGpsL1Wavelength << true << 8389608.5;
    QTest::newRow("no L1 range") << 1000.5 << 0.0 << 0.0 << true << 0.0;
    // A loss value of -1 marks the phase as absent, so a good range alone gives 0.
    QTest::newRow("range without phase") << 0.0 << 21000000.0 << 0.0 << false << 0.0;
  }
  void fixedPhase() {
    QFETCH(double, phase);
    QFETCH(double, rangeCA);
    QFETCH(double, rangeP1);
    QFETCH(bool, hasPhase);
    QFETCH(double, expected);
    // The fields are filled directly instead of through extract, which allows a P1 range without a
    // C/A range and values that need no encoding.
    RTCM2_ObsEpoch e;
    e.count = 1;
    e.satellites = {zeqSatellite::gps(3)};
    e.rangeCA = {rangeCA};
    e.rangeP1 = {rangeP1};
    e.rangeL2 = {0};
    e.phaseL1 = {phase};
    e.phaseL2 = {0};
    e.lossL1 = {hasPhase ? 0 : -1};
    e.lossL2 = {-1};
    e.availability = 0x0F;
    QVERIFY(qAbs(e.fixedPhaseL1(0) - expected) < 1e-6);
    QCOMPARE(e.fixedPhaseL2(0), 0.0);
    // Index 1 is past the single satellite and gives 0 instead of reading beyond the vectors.
    QCOMPARE(e.fixedPhaseL1(1), 0.0);
  }
};

// Supplies a main without an application object, as no test needs an event loop. The .moc include
// has to stay below because the Q_OBJECT class is defined in this source file.
QTEST_APPLESS_MAIN(TestRtcm2Messages)
#include "test_rtcm2_messages.moc"
