/*
 * Encodes RTIGS records into bytes, runs them through the decoder and compares the resulting
 * observations and ephemerides with the values put in. Observations are read from the decoder's
 * own list after a call, while ephemerides arrive through the application object's newEphGPS
 * signal and collect in the fixture's lists. That signal is connected anew for each test, and the
 * offline clock is set first because a ten-bit week number can only be resolved against a current
 * date. Besides correct values, the tests cover framing: records split between calls, several
 * records in one buffer, wrong lengths or counts, and foreign bytes.
 */
#include <QThread>
#include <QtTest>
#include <cmath>
#include <memory>

#include "core/gnssConstants.h"
#include "core/gpsTime.h"
#include "app/zeqApp.h"
#include "decoders/rtigs/RTIGSDecoder.h"
#include "support/DecoderToApp.h"
#include "support/RtigsTestEncoder.h"
#include "support/ZeqTestMain.h"

using RtigsTestEncoder::Satellite;

namespace {

// A decoder whose ephemeris goes to the application object, as a stream
// thread connects it.
class RTIGSDecoderToApp : public RTIGSDecoder {
 public:
  // Without this hookup decoded ephemerides would not reach newEphGPS, and the tests that count
  // received records would see none.
  RTIGSDecoderToApp() { sendEphemerisToApp(*this); }
};


// Gives every code, phase and signal strength field a different non-zero value, so a mix-up of two
// fields shows in the comparison. Ranges are in millimetres, so 20000000001 is 20000000.001 m.
// Tests override just the fields they are about.
Satellite sat(int prn, std::uint64_t rangeMm) {
  Satellite s;
  s.prn = prn;
  s.rangeMm = rangeMm;
  s.snrCA = 45;
  s.snrL2 = 30;
  s.snrL1 = 44;
  s.codeL2Mm = 1234;
  s.phaseL2 = 56789;
  s.codeL1Mm = -321;
  s.phaseL1 = 98765;
  return s;
}

// Takes the observations out of the decoder, as the stream thread does.
QList<t_obsInternal> takeObs(RTIGSDecoder& decoder) {
  QList<t_obsInternal> out;
  for (const t_obs& obs : decoder.decodedObs) out.push_back(obs.obsData);
  // Clearing makes each call return just what was decoded since the previous one; the tests that
  // check for double decoding depend on it.
  decoder.decodedObs.clear();
  return out;
}

// Passes on the decoder's return code, which the tests expect to be 0 once a record start has been
// recognised, even if the record is still incomplete, and -1 if none was found. Reported errors
// only print a warning and do not fail a test, so callers must check the code or the output
// themselves.
int feed(RTIGSDecoder& decoder, const QByteArray& bytes) {
  std::vector<std::string> errors;
  const int rc = decoder.decode(bytes.constData(), static_cast<int>(bytes.size()), errors);
  if (!errors.empty()) qWarning("decoder reported errors");
  return rc;
}

QList<int> prns(const QList<t_obsInternal>& obs) {
  QList<int> out;
  for (const t_obsInternal& o : obs) out.push_back(o.satNum);
  return out;
}

gpsephemeris sampleEphemeris() {
  gpsephemeris e;
  e.prn = 17;
  e.flags = GPSEPHF_L2PCODE;
  // Equals the low eight bits of IODC below (0x2A5 & 0xFF = 0xA5), as GPS requires of a consistent
  // data set.
  e.IODE = 0xA5;
  e.uraIndex = 2;
  e.IODC = 0x2A5;
  e.TOC = 388800;
  e.TOE = 388800;
  // The real-valued parameters need not be whole multiples of their transmitted resolution, so a
  // round trip returns them rounded; ephemerisValues allows for that.
  e.af0 = -1.2345e-4;
  e.af1 = 3.4e-12;
  e.af2 = -2.7e-17;
  e.TGD = -1.1641532182693e-8;
  e.Crs = -123.40625;
  e.deltaN = 4.5e-9;
  e.M0 = -2.9;
  e.Cuc = -6.2e-6;
  e.e = 0.0123;
  e.Cus = 7.8e-6;
  e.sqrtA = 5153.65;
  e.Cic = -1.1e-7;
  e.OMEGA0 = 1.7;
  e.Cis = 2.2e-7;
  e.i0 = 0.96;
  e.Crc = 250.5;
  e.omega = -1.3;
  e.OMEGADOT = -8.1e-9;
  e.IDOT = 3.3e-10;
  return e;
}

// The product is formed in 64 bits because an int would overflow from week 3551 on, while the
// unsigned result holds times up to week 7101. For example, week 2398 and second 388818 give
// 1450310400 + 388818 = 1450699218.
std::uint32_t gpsSeconds(int week, int tow) {
  return static_cast<std::uint32_t>(static_cast<std::int64_t>(week) * 604800 + tow);
}

// Ephemeris with a given week field and time stamp, TOE/TOC overridden.
QByteArray ephRecordAt(std::uint32_t gpsTime, int week10, int toe, int prn = 17) {
  // The time stamp and week10 are passed separately from TOE, so a test can make them disagree.
  // For week 2398 the ten-bit field is 2398 - 2 * 1024 = 350, the literal several tests use.
  gpsephemeris e = sampleEphemeris();
  e.TOE = toe;
  e.TOC = toe;
  e.prn = prn;
  return RtigsTestEncoder::ephemerisRecord(gpsTime, e, week10, 0);
}

}  // namespace

// Qt Test calls the private slots as tests, with init and cleanup around every data row; a slot
// ending in _data supplies the rows for the slot of the same name without that ending.
class TestRtigs : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void observationValues_data();
  void observationValues();
  void signalStrengthDigit_data();
  void signalStrengthDigit();
  void blockWithoutRangeKeepsAlignment();
  void badPrnEndsRecord_data();
  void badPrnEndsRecord();

  void allRecordsOfOneBufferDecoded();
  void recordSplitAnywhere();
  void recordAtEndOfBuffer();
  void implausibleByteCount_data();
  void implausibleByteCount();
  void badSatelliteCount_data();
  void badSatelliteCount();
  void otherBytesSteppedOver();
  void bufferStaysBounded();

  void ephemerisValues();
  void ephemerisFlags_data();
  void ephemerisFlags();
  void ephemerisWeek_data();
  void ephemerisWeek();
  void ephemerisTransmissionTime_data();
  void ephemerisTransmissionTime();
  void ephemerisBadPrn_data();
  void ephemerisBadPrn();
  void ephemerisFromStreamThread();

 private:
  // Filled by the connection made in init; receivedIn holds, at the same index, the thread in
  // which the slot ran.
  QList<gpsephemeris> received;
  QList<QThread*> receivedIn;
  // Kept so that cleanup can remove exactly this connection. If it stayed, the next test's
  // connection would come on top of it and each ephemeris would be appended twice.
  QMetaObject::Connection receiver;
};

void TestRtigs::init() {
  received.clear();
  receivedIn.clear();
  // With this as context object, the lambda runs in the thread the fixture lives in: directly when
  // the signal comes from that thread, through the event loop when it comes from another. Tests
  // that decode in the main thread can therefore read received right after feed.
  receiver = connect(zeqApp::instance(), &zeqApp::newEphGPS, this, [this](gpsephemeris eph) {
    received.push_back(eph);
    receivedIn.push_back(QThread::currentThread());
  });
  // Week 2398 is the reference from which the ten-bit week is resolved; ephemerisWeek replaces it
  // for its own rows.
  setOfflineClock(gpsWeekToDateTime(2398, 100000));
}

void TestRtigs::cleanup() { disconnect(receiver); }

void TestRtigs::observationValues_data() {
  QTest::addColumn<quint64>("rangeMm");
  QTest::addColumn<qint64>("codeL2");
  QTest::addColumn<qint64>("phaseL2");
  QTest::addColumn<bool>("rollL2");
  QTest::addColumn<qint64>("codeL1");
  QTest::addColumn<qint64>("phaseL1");
  QTest::addColumn<bool>("rollL1");
  QTest::addColumn<double>("phi2");  // metres, as the receiver meant it
  QTest::addColumn<double>("phi1");

  QTest::newRow("negative code difference") << quint64(20000000000ull) << qint64(-5000)
                                            << qint64(0) << false << qint64(5000) << qint64(0)
                                            << false << 0.0 << 0.0;
  // One phase count is 0.00002 m. A roll-over adds 2^21 - 1 = 2097151 counts in the direction of
  // the phase's sign: (1000 + 2097151) * 0.00002 = 41.96302, and in the next row -1000 becomes
  // -41.96302.
  QTest::newRow("roll-over on L2") << quint64(21345678901ull) << qint64(250) << qint64(1000)
                                   << true << qint64(-250) << qint64(77) << false
                                   << 41.96302 << 77 * 0.00002;
  QTest::newRow("roll-over on L1, negative phase")
      << quint64(22000000123ull) << qint64(0) << qint64(-1000) << false << qint64(17)
      << qint64(-1000) << true << -0.02 << -41.96302;
  // Full magnitudes of the 36-bit range, 17-bit code difference and 21-bit phase, with both signs,
  // so a mask or sign bit that is off by one shows up. 2097151 * 0.00002 gives 41.94302 without
  // any roll-over.
  QTest::newRow("largest fields") << quint64((1ull << 36) - 1) << qint64((1 << 17) - 1)
                                  << qint64((1 << 21) - 1) << false << qint64(-((1 << 17) - 1))
                                  << qint64(-((1 << 21) - 1)) << false << 41.94302 << -41.94302;
  // A range of zero still has to yield an observation; a block is left out because of its validity
  // flag, not because of the range value.
  QTest::newRow("range zero") << quint64(0) << qint64(1) << qint64(1) << false << qint64(-1)
                              << qint64(2) << false << 0.00002 << 0.00004;
}

void TestRtigs::observationValues() {
  QFETCH(quint64, rangeMm);
  QFETCH(qint64, codeL2);
  QFETCH(qint64, phaseL2);
  QFETCH(bool, rollL2);
  QFETCH(qint64, codeL1);
  QFETCH(qint64, phaseL1);
  QFETCH(bool, rollL1);
  QFETCH(double, phi2);
  QFETCH(double, phi1);

  Satellite s = sat(23, rangeMm);
  s.codeL2Mm = codeL2;
  s.phaseL2 = phaseL2;
  s.rolloverL2 = rollL2;
  s.codeL1Mm = codeL1;
  s.phaseL1 = phaseL1;
  s.rolloverL1 = rollL1;
  // Both differ from the 44 that sat() puts in snrL1, so S1 and S2 must come from the C/A and L2
  // fields.
  s.snrCA = 47;
  s.snrL2 = 33;
  const std::uint32_t t = gpsSeconds(2398, 345678);

  RTIGSDecoderToApp decoder;
  QCOMPARE(feed(decoder, RtigsTestEncoder::observationRecord(t, {s})), 0);
  const QList<t_obsInternal> obs = takeObs(decoder);
  QCOMPARE(obs.size(), 1);
  const t_obsInternal& o = obs.first();

  const double range = rangeMm / 1000.0;
  const double d2 = codeL2 / 1000.0;
  const double d1 = codeL1 / 1000.0;
  const double lambda1 = kGpsL1Wavelength;
  const double lambda2 = kGpsL2Wavelength;
  const double f1s = kGpsL1Frequency * kGpsL1Frequency, f2s = kGpsL2Frequency * kGpsL2Frequency;
  // The transmitted phases are relative to the range with the ionospheric delay, derived from d2,
  // taken out. Code is delayed and phase advanced, so on L1 twice the L1 delay is subtracted, and
  // on L2 the sum of both delays. The factors are about 3.091 for L1 and 4.091 for L2: with d2 =
  // -5 m, L1 grows by about 15.46 m and L2 by 20.46 m before the division by the wavelength. The
  // L1 code difference d1 does not enter either phase.
  const double expL2 = (range - (f1s + f2s) / (f1s - f2s) * d2 + phi2) / lambda2;
  const double expL1 = (range - 2 * f2s / (f1s - f2s) * d2 + phi1) / lambda1;

  QCOMPARE(o.satSys, 'G');
  QCOMPARE(o.satNum, 23);
  QCOMPARE(o.GPSWeek, 2398);
  QCOMPARE(o.GPSWeeks, 345678.0);
  // Near 2e7 m neighbouring doubles are about 3.7e-9 apart, so this tolerance amounts to an exact
  // match for the usual ranges.
  QVERIFY(std::fabs(o.C1 - range) < 1e-9);
  QVERIFY(std::fabs(o.P2 - (range + d2)) < 1e-9);
  QVERIFY(std::fabs(o.P1 - (range + d1)) < 1e-9);
  QVERIFY2(std::fabs(o.L2 - expL2) < 1e-5, qPrintable(QString::number(o.L2 - expL2)));
  QVERIFY2(std::fabs(o.L1 - expL1) < 1e-5, qPrintable(QString::number(o.L1 - expL1)));
  QCOMPARE(o.C2, 0.0);
  QCOMPARE(o.S1, 47.0);
  QCOMPARE(o.S2, 33.0);
  // Slip counters and lock times are expected as -1, not 0, which would read as a real count or
  // time.
  QCOMPARE(o.slip_cnt_L1, -1);
  QCOMPARE(o.slip_cnt_L2, -1);
  QCOMPARE(o.lock_timei_L1, -1);
  QCOMPARE(o.lock_timei_L2, -1);
  QCOMPARE(o.StatID[0], '\0');
  QCOMPARE(o.flags, 0);
  QCOMPARE(o.slot, 0);
}

// The expected digits follow snr / 6, truncated and held between 1 and 9, with 0 reserved for no
// signal. So 45 gives 7, 1 would give 0 but is raised to 1, and 60 would give 10 but is held at 9.
void TestRtigs::signalStrengthDigit_data() {
  QTest::addColumn<int>("snr");
  QTest::addColumn<int>("digit");
  QTest::newRow("none") << 0 << 0;
  QTest::newRow("1 dB-Hz") << 1 << 1;
  QTest::newRow("20") << 20 << 3;
  QTest::newRow("40") << 40 << 6;
  QTest::newRow("45") << 45 << 7;
  QTest::newRow("60") << 60 << 9;
  QTest::newRow("61 stays 9") << 61 << 9;
  QTest::newRow("255 stays 9") << 255 << 9;
}

void TestRtigs::signalStrengthDigit() {
  QFETCH(int, snr);
  QFETCH(int, digit);
  Satellite s = sat(3, 21000000000ull);
  s.snrCA = snr;
  s.snrL2 = snr;
  RTIGSDecoderToApp decoder;
  feed(decoder, RtigsTestEncoder::observationRecord(gpsSeconds(2000, 1), {s}));
  const QList<t_obsInternal> obs = takeObs(decoder);
  QCOMPARE(obs.size(), 1);
  QCOMPARE(obs[0].S1, double(snr));
  QCOMPARE(obs[0].SNR1, digit);
  QCOMPARE(obs[0].SNR2, digit);
}

// A block marked invalid must still take up its 21 bytes. PRN 7 is dropped, and the exact C1 and
// S1 of PRN 9 show that reading resumed at the right offset.
void TestRtigs::blockWithoutRangeKeepsAlignment() {
  Satellite invalid = sat(7, 22222222222ull);
  invalid.caValid = false;
  const QByteArray record = RtigsTestEncoder::observationRecord(
      gpsSeconds(2100, 7), {sat(5, 20000000001ull), invalid, sat(9, 23000000009ull)});
  RTIGSDecoderToApp decoder;
  feed(decoder, record);
  const QList<t_obsInternal> obs = takeObs(decoder);
  QCOMPARE(prns(obs), QList<int>({5, 9}));
  QCOMPARE(obs[1].C1, 23000000.009);
  QCOMPARE(obs[1].S1, 45.0);
}

void TestRtigs::badPrnEndsRecord_data() {
  QTest::addColumn<int>("badPrn");
  QTest::newRow("PRN 0") << 0;
  QTest::newRow("PRN 33") << 33;
  QTest::newRow("PRN 255") << 255;
}

// An invalid PRN discards the rest of its record but keeps what came before: 5 stays, 9 is lost.
// That 12 is still decoded shows that the decoder moves on by the whole record, not from the place
// where it stopped reading.
void TestRtigs::badPrnEndsRecord() {
  QFETCH(int, badPrn);
  const QByteArray record = RtigsTestEncoder::observationRecord(
      gpsSeconds(2100, 7), {sat(5, 20000000001ull), sat(badPrn, 1), sat(9, 23000000009ull)});
  const QByteArray next = RtigsTestEncoder::observationRecord(gpsSeconds(2100, 8), {sat(12, 5)});
  RTIGSDecoderToApp decoder;
  feed(decoder, record + next);
  QCOMPARE(prns(takeObs(decoder)), QList<int>({5, 12}));
}

// Both record types and three stray bytes arrive in a single call, so the decoder has to loop
// until the buffer is used up and not return after the first record.
void TestRtigs::allRecordsOfOneBufferDecoded() {
  const QByteArray stream =
      RtigsTestEncoder::observationRecord(gpsSeconds(2398, 10), {sat(1, 20000000000ull),
                                                                 sat(2, 21000000000ull)}) +
      ephRecordAt(gpsSeconds(2398, 30), 2398 % 1024, 28800) + QByteArray("\x55\xAA\x10", 3) +
      RtigsTestEncoder::observationRecord(gpsSeconds(2398, 11), {sat(3, 22000000000ull)}) +
      RtigsTestEncoder::observationRecord(gpsSeconds(2398, 12), {sat(4, 23000000000ull)});
  RTIGSDecoderToApp decoder;
  QCOMPARE(feed(decoder, stream), 0);
  const QList<t_obsInternal> obs = takeObs(decoder);
  QCOMPARE(prns(obs), QList<int>({1, 2, 3, 4}));
  QCOMPARE(obs[3].GPSWeeks, 12.0);
  QCOMPARE(received.size(), 1);
  QCOMPARE(received[0].prn, 17);

  // Nothing is left to decode a second time.
  QCOMPARE(feed(decoder, QByteArray()), -1);
  QVERIFY(takeObs(decoder).isEmpty());
  QCOMPARE(received.size(), 1);
}

// Cuts a stream of 54 + 84 = 138 bytes at every inner position, with a fresh decoder each time, so
// each header, block and ephemeris field boundary is hit once. Joined, the two calls must give
// each satellite exactly once.
void TestRtigs::recordSplitAnywhere() {
  const QByteArray stream =
      RtigsTestEncoder::observationRecord(gpsSeconds(2398, 10),
                                          {sat(1, 20000000000ull), sat(2, 21000000000ull)}) +
      ephRecordAt(gpsSeconds(2398, 30), 2398 % 1024, 28800);
  for (int split = 1; split < stream.size(); ++split) {
    received.clear();
    RTIGSDecoderToApp decoder;
    const int first = feed(decoder, stream.left(split));
    // Two bytes suffice to recognise a record start, so from there on the first call returns 0
    // even though the record is incomplete; a single byte gives -1.
    QCOMPARE(first, split >= 2 ? 0 : -1);
    QList<int> seen = prns(takeObs(decoder));
    const qsizetype ephBefore = received.size();
    QCOMPARE(feed(decoder, stream.mid(split)), 0);
    seen += prns(takeObs(decoder));
    QVERIFY2(seen == QList<int>({1, 2}), qPrintable(QString("split at %1").arg(split)));
    QCOMPARE(received.size(), 1);
    // The ephemeris ends with the last byte of the stream, so no split inside the stream can
    // deliver it in the first call.
    QCOMPARE(ephBefore, split == stream.size() ? 1 : 0);
  }
}

// A record that ends exactly with the buffer must be decoded at once, without waiting for a
// further byte. Feeding the same bytes again also shows that nothing was left over and that a
// repeated record is not suppressed.
void TestRtigs::recordAtEndOfBuffer() {
  const QByteArray record =
      RtigsTestEncoder::observationRecord(gpsSeconds(2398, 10), {sat(31, 20000000000ull)});
  RTIGSDecoderToApp decoder;
  QCOMPARE(feed(decoder, QByteArray("\x11\x22\x33", 3) + record), 0);
  QCOMPARE(prns(takeObs(decoder)), QList<int>({31}));
  // Exactly the record's bytes, in a later block.
  QCOMPARE(feed(decoder, record), 0);
  QCOMPARE(prns(takeObs(decoder)), QList<int>({31}));
  QCOMPARE(feed(decoder, QByteArray()), -1);
  QVERIFY(takeObs(decoder).isEmpty());
}

void TestRtigs::implausibleByteCount_data() {
  QTest::addColumn<QByteArray>("bad");
  // Bodies hold no byte pair that could start a record.
  const QByteArray obsBody = RtigsTestEncoder::observationRecord(0, {sat(6, 0x1111111111ull)}).mid(12);
  const QByteArray ephBody(72, '\x22');
  QTest::newRow("observation, count 0") << RtigsTestEncoder::header(200, 5, 0, 1) + obsBody;
  QTest::newRow("observation, shorter than header")
      << RtigsTestEncoder::header(200, 5, 11, 1) + obsBody;
  QTest::newRow("observation, 65535") << RtigsTestEncoder::header(200, 5, 65535, 1) + obsBody;
  // The largest plausible count is 12 + 255 * 21 = 5367, so this row uses 5368, the first value
  // beyond it.
  QTest::newRow("observation, beyond 255 blocks")
      << RtigsTestEncoder::header(200, 5, 12 + 255 * 21 + 1, 1) + obsBody;
  QTest::newRow("ephemeris, count 0") << RtigsTestEncoder::header(300, 5, 0, 4) + ephBody;
  // An ephemeris record has one valid length, 12 + 72 = 84 bytes, so 83 and 85 test both
  // neighbours.
  QTest::newRow("ephemeris, 83") << RtigsTestEncoder::header(300, 5, 83, 4) + ephBody;
  QTest::newRow("ephemeris, 85") << RtigsTestEncoder::header(300, 5, 85, 4) + ephBody;
  QTest::newRow("ephemeris, 65535") << RtigsTestEncoder::header(300, 5, 65535, 4) + ephBody;
}

void TestRtigs::implausibleByteCount() {
  QFETCH(QByteArray, bad);
  const QByteArray good =
      RtigsTestEncoder::observationRecord(gpsSeconds(2398, 44), {sat(8, 20000000008ull)});
  RTIGSDecoderToApp decoder;
  // The good record right behind is decoded in the same call: the decoder
  // neither waits for the bad count nor stays on that record start.
  QCOMPARE(feed(decoder, bad + good), 0);
  const QList<t_obsInternal> obs = takeObs(decoder);
  QCOMPARE(prns(obs), QList<int>({8}));
  QCOMPARE(obs[0].C1, 20000000.008);
  QVERIFY(received.isEmpty());
  QCOMPARE(feed(decoder, QByteArray()), -1);
  QVERIFY(takeObs(decoder).isEmpty());
}

// A satellite count must agree with the byte count, 12 + 21 * count, and 13 satellites are
// rejected even when the two agree. Two blocks make 54 bytes, so a count of 3, which needs 75,
// does not fit. The last argument of the encoder overrides the count written into the header.
void TestRtigs::badSatelliteCount_data() {
  QTest::addColumn<QByteArray>("bad");
  QList<Satellite> thirteen;
  for (int p = 1; p <= 13; ++p) thirteen.push_back(sat(p, 20000000000ull + p));
  QTest::newRow("13 blocks") << RtigsTestEncoder::observationRecord(1, thirteen);
  QTest::newRow("count beyond the byte count")
      << RtigsTestEncoder::observationRecord(1, {sat(1, 5), sat(2, 6)}, 3);
  QTest::newRow("count 12 in a record of one block")
      << RtigsTestEncoder::observationRecord(1, {sat(1, 5)}, 12);
  QTest::newRow("count 255, length of one block")
      << RtigsTestEncoder::observationRecord(1, {sat(1, 5)}, 255);
  QTest::newRow("count 1, length of two blocks")
      << RtigsTestEncoder::observationRecord(1, {sat(1, 5), sat(2, 6)}, 1);
  QTest::newRow("count 0, length of one block")
      << RtigsTestEncoder::observationRecord(1, {sat(1, 5)}, 0);
}

void TestRtigs::badSatelliteCount() {
  QFETCH(QByteArray, bad);
  const QByteArray good =
      RtigsTestEncoder::observationRecord(gpsSeconds(2398, 45), {sat(30, 21000000030ull)});
  RTIGSDecoderToApp decoder;
  QCOMPARE(feed(decoder, bad + good), 0);
  // Satellites from the bad record must not appear at all, not even its well-formed first block,
  // so the count has to be checked before any block is output.
  QCOMPARE(prns(takeObs(decoder)), QList<int>({30}));
}

void TestRtigs::otherBytesSteppedOver() {
  RTIGSDecoderToApp decoder;
  // The length is given explicitly because the text contains a zero byte, at which a plain C
  // string would end.
  QCOMPARE(feed(decoder, QByteArray("\x64\x00\x12\x34garbage", 11)), -1);
  QCOMPARE(feed(decoder, QByteArray()), -1);
  // A record of another identifier is searched through like any other bytes.
  const QByteArray other = RtigsTestEncoder::header(100, 7, 30, 0) + QByteArray(18, '\x33');
  const QByteArray good =
      RtigsTestEncoder::observationRecord(gpsSeconds(2398, 46), {sat(19, 21000000019ull)});
  QCOMPARE(feed(decoder, other + good), 0);
  QCOMPARE(prns(takeObs(decoder)), QList<int>({19}));
}

void TestRtigs::bufferStaysBounded() {
  // A start that looks like a record of the largest byte count an
  // observation record may have (255 blocks), then bytes without any record:
  // that record is consumed once its bytes are there, and a later record
  // decodes.
  RTIGSDecoderToApp decoder;
  // The header alone returns 0, since a record start was found and the decoder now waits for the
  // remaining 5355 bytes.
  QCOMPARE(feed(decoder, RtigsTestEncoder::header(200, 1, RTIGSDecoder::maxRecordLength, 255)), 0);
  const QByteArray filler(4096, '\x7e');
  // The second filler block completes the pretended record (12 + 2 * 4096 is more than 5367); the
  // others are plain bytes to search through. A PRN byte read from the filler is 0x7e = 126, above
  // 32, so no observation may come out.
  for (int k = 0; k < 4; ++k) feed(decoder, filler);
  QVERIFY(takeObs(decoder).isEmpty());
  const QByteArray good =
      RtigsTestEncoder::observationRecord(gpsSeconds(2398, 47), {sat(14, 21000000014ull)});
  QCOMPARE(feed(decoder, good), 0);
  QCOMPARE(prns(takeObs(decoder)), QList<int>({14}));
}

void TestRtigs::ephemerisValues() {
  const gpsephemeris in = sampleEphemeris();
  RTIGSDecoderToApp decoder;
  QCOMPARE(feed(decoder, RtigsTestEncoder::ephemerisRecord(gpsSeconds(2398, 388818), in,
                                                           2398 % 1024, 0)),
           0);
  QCOMPARE(received.size(), 1);
  const gpsephemeris& out = received[0];
  QCOMPARE(out.prn, 17);
  QCOMPARE(out.gpsWeek, 2398);
  // The stamp 388818 lies 18 s after the start of the subframe, and the decoder is expected to
  // take these off.
  QCOMPARE(out.TOW, 388800);
  QCOMPARE(out.IODE, in.IODE);
  QCOMPARE(out.IODC, in.IODC);
  QCOMPARE(out.uraIndex, in.uraIndex);
  QCOMPARE(out.svHealth, 0);
  QCOMPARE(out.flags, in.flags);
  QCOMPARE(out.TOC, in.TOC);
  QCOMPARE(out.TOE, in.TOE);
  struct Field {
    const char* name;
    double in, out;
  };
  const Field fields[] = {
      {"TGD", in.TGD, out.TGD},          {"af2", in.af2, out.af2},
      {"af1", in.af1, out.af1},          {"af0", in.af0, out.af0},
      {"Crs", in.Crs, out.Crs},          {"deltaN", in.deltaN, out.deltaN},
      {"M0", in.M0, out.M0},             {"Cuc", in.Cuc, out.Cuc},
      {"e", in.e, out.e},                {"Cus", in.Cus, out.Cus},
      {"sqrtA", in.sqrtA, out.sqrtA},    {"Cic", in.Cic, out.Cic},
      {"OMEGA0", in.OMEGA0, out.OMEGA0}, {"Cis", in.Cis, out.Cis},
      {"i0", in.i0, out.i0},             {"Crc", in.Crc, out.Crc},
      {"omega", in.omega, out.omega},    {"OMEGADOT", in.OMEGADOT, out.OMEGADOT},
      {"IDOT", in.IDOT, out.IDOT},
  };
  for (const Field& f : fields) {
    const double step = RtigsTestEncoder::ephemerisResolution(f.name);
    QVERIFY(step > 0);
    // Rounding to the nearest step is off by at most half a step; the small excess over 0.5 leaves
    // room for floating-point error.
    QVERIFY2(std::fabs(f.in - f.out) <= step * 0.5000001,
             qPrintable(QString("%1: %2 vs %3").arg(f.name).arg(f.in).arg(f.out)));
  }
}

void TestRtigs::ephemerisFlags_data() {
  QTest::addColumn<int>("flagsIn");
  QTest::addColumn<int>("health6");
  QTest::addColumn<int>("ura");
  QTest::addColumn<int>("iodc");
  QTest::addColumn<int>("flagsOut");
  QTest::addColumn<int>("health");
  QTest::newRow("codes 1 with L2 P data") << (GPSEPHF_L2PCODE | GPSEPHF_L2PCODEDATA) << 0 << 3
                                          << 1 << 3 << 0;
  QTest::newRow("codes 2") << int(GPSEPHF_L2CACODE) << 0 << 15 << 1023 << 4 << 0;
  // Only the top bit of the six-bit health decides svHealth: 0x20 gives 1, while 0x1F, with all
  // lower bits set, gives 0. The IODC values 255, 256, 512 and 1023 check that its two high bits
  // are joined correctly to the low eight.
  QTest::newRow("health 100000") << 0 << 0x20 << 0 << 256 << 0 << 1;
  QTest::newRow("health 011111") << 0 << 0x1F << 7 << 255 << 0 << 0;
  QTest::newRow("all flags, health 111111") << 7 << 0x3F << 1 << 512 << 7 << 1;
}

void TestRtigs::ephemerisFlags() {
  QFETCH(int, flagsIn);
  QFETCH(int, health6);
  QFETCH(int, ura);
  QFETCH(int, iodc);
  QFETCH(int, flagsOut);
  QFETCH(int, health);
  gpsephemeris e = sampleEphemeris();
  e.flags = flagsIn;
  e.uraIndex = ura;
  e.IODC = iodc;
  RTIGSDecoderToApp decoder;
  feed(decoder, RtigsTestEncoder::ephemerisRecord(gpsSeconds(2398, 388818), e, 2398 % 1024,
                                                  health6));
  QCOMPARE(received.size(), 1);
  QCOMPARE(received[0].flags, flagsOut);
  QCOMPARE(received[0].svHealth, health);
  QCOMPARE(received[0].uraIndex, ura);
  QCOMPARE(received[0].IODC, iodc);
}

// The full week is the one nearest to the clock that matches the ten-bit field. With the clock at
// 2398, 476 could be 1500 or 2524; 2524 is only 126 weeks away and wins. TOE can then move the
// result by a week: sent at 604790 with TOE 0, the difference exceeds 302400 s, so the reference
// time lies in week 2001. At exactly 302400 the week stays 2000.
void TestRtigs::ephemerisWeek_data() {
  QTest::addColumn<int>("clockWeek");
  QTest::addColumn<int>("week10");
  QTest::addColumn<int>("stampWeek");
  QTest::addColumn<int>("stampTow");  // of subframe 1
  QTest::addColumn<int>("toe");
  QTest::addColumn<int>("week");
  QTest::newRow("week 1500") << 1500 << 476 << 1500 << 345600 << 345600 << 1500;
  QTest::newRow("week 2398, past the old window") << 2398 << 2398 % 1024 << 2398 << 3600 << 7200
                                                 << 2398;
  QTest::newRow("476 near week 2398") << 2398 << 476 << 2398 << 3600 << 7200 << 2524;
  QTest::newRow("969 near 1993") << 1993 << 969 << 1993 << 3600 << 7200 << 1993;
  QTest::newRow("970 near 1993") << 1993 << 970 << 1993 << 3600 << 7200 << 1994;
  QTest::newRow("1023 just after roll-over") << 2048 << 1023 << 2047 << 600000 << 600000 << 2047;
  QTest::newRow("0 just after roll-over") << 2048 << 0 << 2048 << 30 << 7200 << 2048;
  QTest::newRow("reference time in next week") << 2000 << 976 << 2000 << 604790 << 0 << 2001;
  QTest::newRow("difference exactly half a week") << 2000 << 976 << 2000 << 302400 << 0 << 2000;
}

void TestRtigs::ephemerisWeek() {
  QFETCH(int, clockWeek);
  QFETCH(int, week10);
  QFETCH(int, stampWeek);
  QFETCH(int, stampTow);
  QFETCH(int, toe);
  QFETCH(int, week);
  setOfflineClock(gpsWeekToDateTime(clockWeek, 100));
  // The rows give the start of subframe 1, so the 18 s the decoder subtracts are added here.
  const std::uint32_t stamp = gpsSeconds(stampWeek, stampTow) + 18;
  RTIGSDecoderToApp decoder;
  feed(decoder, ephRecordAt(stamp, week10, toe));
  QCOMPARE(received.size(), 1);
  QCOMPARE(received[0].gpsWeek, week);
  QCOMPARE(received[0].TOE, toe);
}

// TOW is the stamp minus 18 s, wrapped into one week: 10 gives -8 and so 604792. The largest stamp
// must be treated as unsigned and gives 282477; read as a signed -1 it would give 604781.
void TestRtigs::ephemerisTransmissionTime_data() {
  QTest::addColumn<quint32>("gpsTime");
  QTest::addColumn<int>("tow");
  QTest::newRow("week 1500") << quint32(1500u * 604800u + 345618u) << 345600;
  QTest::newRow("stamp 18") << quint32(18) << 0;
  QTest::newRow("stamp below 18") << quint32(10) << 604792;
  QTest::newRow("start of a week") << quint32(2398u * 604800u + 5u) << 604787;
  QTest::newRow("largest stamp") << quint32(0xFFFFFFFFu)
                                 << int((std::int64_t(0xFFFFFFFFu) - 18) % 604800);
}

void TestRtigs::ephemerisTransmissionTime() {
  QFETCH(quint32, gpsTime);
  QFETCH(int, tow);
  RTIGSDecoderToApp decoder;
  feed(decoder, ephRecordAt(gpsTime, 350, 0));
  QCOMPARE(received.size(), 1);
  QCOMPARE(received[0].TOW, tow);
}

void TestRtigs::ephemerisBadPrn_data() {
  QTest::addColumn<int>("prn");
  QTest::newRow("0") << 0;
  QTest::newRow("33") << 33;
  QTest::newRow("255") << 255;
}

void TestRtigs::ephemerisBadPrn() {
  QFETCH(int, prn);
  RTIGSDecoderToApp decoder;
  // The second record, with the highest valid PRN, 32, shows that the bad one is skipped whole and
  // that the limit itself is accepted.
  const QByteArray stream = ephRecordAt(gpsSeconds(2398, 1000), 350, 0, prn) +
                            ephRecordAt(gpsSeconds(2398, 1000), 350, 0, 32);
  QCOMPARE(feed(decoder, stream), 0);
  QCOMPARE(received.size(), 1);
  QCOMPARE(received[0].prn, 32);
}

void TestRtigs::ephemerisFromStreamThread() {
  const QByteArray stream = ephRecordAt(gpsSeconds(2398, 1000), 350, 0, 4) +
                            ephRecordAt(gpsSeconds(2398, 1018), 350, 0, 5);
  Qt::HANDLE decodeThread = nullptr;
  // The lambda captures locals by reference, which works because the test waits for the thread
  // before using or leaving them. The decoder is created inside the thread, so it belongs to the
  // thread that emits its signal.
  std::unique_ptr<QThread> worker(QThread::create([&] {
    decodeThread = QThread::currentThreadId();
    RTIGSDecoderToApp decoder;
    feed(decoder, stream);
  }));
  worker->start();
  // While this waits, the main event loop does not run, so the queued ephemerides are delivered
  // only during the QTRY below.
  QVERIFY(worker->wait(30000));
  QVERIFY(decodeThread != QThread::currentThreadId());
  // The records cross to the main thread through its event loop.
  QTRY_COMPARE_WITH_TIMEOUT(received.size(), 2, 30000);
  QCOMPARE(received[0].prn, 4);
  QCOMPARE(received[1].prn, 5);
  // The slot must run in the fixture's thread, not in the worker, since the received lists have no
  // lock.
  QCOMPARE(receivedIn[0], QThread::currentThread());
  QCOMPARE(received[1].TOW, 1000);
}

ZEQ_TEST_MAIN(TestRtigs)

#include "test_rtigs.moc"
