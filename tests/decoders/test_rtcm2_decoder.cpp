// The RTCM 2 stream decoder: epochs of messages 18/19, antenna messages,
// corrections 20/21 turned back into observations, the ephemeris store.
#include <QtTest>

#include <cmath>
#include <memory>

#include "core/gnssConstants.h"
#include "core/gpsTime.h"
#include "decoders/ephemeris/t_ephGPS.h"
#include "decoders/rtcm2/RTCM2Decoder.h"
#include "core/gpsephemeris.h"
#include "support/Rtcm2TestEncoder.h"

namespace {

// Metres, with whole centimetres, so message 3 can carry the coordinates without loss and the
// tests may compare them exactly.
const double kStation[3] = {-2386592.78, -3922915.35, 4413419.98};

// 2020-01-29 12:25:00 GPS: week 2090, second 303900.
void setClock() { setOfflineClock(QDateTime(QDate(2020, 1, 29), QTime(12, 25), Qt::UTC)); }

// Clock offset, M0 and OMEGA0 depend on the PRN, so each satellite has its own orbit and a mix-up
// of two shows in the ranges. The IODE is the low byte of the IODC: 300 gives 44.
gpsephemeris ephemeris(int prn, int iodc, int toe = 302400) {
  gpsephemeris r;
  r.prn = prn;
  r.IODE = iodc & 0xFF;
  r.IODC = iodc;
  r.gpsWeek = 2090;
  r.TOW = toe - 30;
  r.TOC = toe;
  r.TOE = toe;
  r.af0 = 1.0e-5 * prn;
  r.af1 = -3.0e-12;
  r.Crs = 25.0;
  r.deltaN = 4.5e-9;
  r.M0 = -2.1 + 0.4 * prn;
  r.Cuc = 1.2e-6;
  r.e = 0.01;
  r.Cus = 8.5e-6;
  r.sqrtA = 5153.6;
  r.Cic = 1.1e-7;
  r.OMEGA0 = 1.2 + 0.7 * prn;
  r.Cis = -6.0e-8;
  r.i0 = 0.96;
  r.Crc = 220.0;
  r.omega = 0.7;
  r.OMEGADOT = -8.0e-9;
  r.IDOT = 2.0e-10;
  return r;
}

Rtcm2Bits message3Bits() {
  Rtcm2Bits b;
  // Rounding is needed because a coordinate times 100 may land just below the whole number, and
  // truncation would then lose a centimetre. Three fields of 32 bits fill exactly four data words
  // of 24 bits.
  for (double c : kStation) b.addSigned(std::llround(c * 100), 32);
  return b;
}

// A byte stream built packet by packet. The encoder is a member and serves all packets of a
// stream, because the parity of an RTCM 2 word depends on the last two bits of the word before it.
// Packets from separate encoders should not simply be joined.
struct Stream {
  Rtcm2TestEncoder enc;
  QByteArray bytes;
  Stream() { bytes = enc.leadWord(false); }
  Stream& add(int type, unsigned z, const Rtcm2Bits& bits, int nWords = -1) {
    bytes += enc.packet(type, z, bits, 205, 0, nWords);
    return *this;
  }
};

// Hands the whole stream over in one call. In these tests 0 means that an epoch was completed,
// even one that yields no observation, and -1 that none was.
int decodeAll(RTCM2Decoder& dec, const QByteArray& bytes, std::vector<std::string>& err) {
  return dec.decode(bytes.constData(), bytes.size(), err);
}

// Eight satellites for one message and frequency. The index k goes into both the value and the
// loss counter, so an observation can be traced back to its entry. L2 is flagged as P code, which
// makes the ranges come out as C1 and P2.
std::vector<Rtcm2ObsSat> eightSats(int type, int freq) {
  std::vector<Rtcm2ObsSat> sats;
  const int ids[8] = {2, 6, 12, 15, 17, 19, 24, 28};
  for (int k = 0; k < 8; ++k) {
    Rtcm2ObsSat s;
    s.id = ids[k];
    s.loss = k;
    s.pCode = freq == 2;
    // Ranges count in 0.02 m, so the extra 7 on L2 is 0.14 m. Phases count in 1/256 cycle and are
    // sent with the opposite sign: for k = 1 on L2, -(256 * 1001 + 64) comes back as 1001.25
    // cycles.
    if (type == 19)
      s.value = 1000000000 + 1000 * k + (freq == 2 ? 7 : 0);  // 20000 km + k * 20 m
    else
      s.value = -(256 * (1000 + k) + (freq == 2 ? 64 : 0));
    sats.push_back(s);
  }
  return sats;
}

// One complete epoch: both phase messages, then both range messages, all with the same z count.
// That count runs in steps of 0.6 s within the hour.
Stream gpsEpoch(unsigned z) {
  Stream s;
  s.add(18, z, rtcm2Observations(18, 1, 0, eightSats(18, 1)));
  s.add(18, z, rtcm2Observations(18, 2, 0, eightSats(18, 2)));
  s.add(19, z, rtcm2Observations(19, 1, 0, eightSats(19, 1)));
  s.add(19, z, rtcm2Observations(19, 2, 0, eightSats(19, 2)));
  return s;
}

}  // namespace

class TestRtcm2Decoder : public QObject {
  Q_OBJECT

 private slots:
  // Runs before each test and each data row, so a clock moved by longStreamKeepsEveryEpoch does
  // not reach the tests after it.
  void init() { setClock(); }

  void gpsEpochInOneOrTwoCalls_data() {
    QTest::addColumn<int>("cut");
    QTest::newRow("one call") << 0;
    QTest::newRow("split inside the last message") << 270;
    QTest::newRow("split inside a header") << 182;
  }
  void gpsEpochInOneOrTwoCalls() {
    QFETCH(int, cut);
    RTCM2Decoder dec("TEST0");
    std::vector<std::string> err;
    const QByteArray bytes = gpsEpoch(5000).bytes;  // 3000 s into the hour
    if (cut > 0) {
      // The first part completes no epoch and must hand out nothing. The decoder has to keep these
      // bytes itself, since the second call starts at the cut and does not repeat them.
      QCOMPARE(dec.decode(bytes.constData(), cut, err), -1);
      QVERIFY(dec.decodedObs.empty());
    }
    QCOMPARE(dec.decode(bytes.constData() + cut, bytes.size() - cut, err), 0);
    QCOMPARE(int(dec.decodedObs.size()), 8);
    QCOMPARE(dec.decodedTypes, QList<int>({18, 18, 19, 19}));
    // Index 1 is k = 1, PRN 6. Its range is (1000000000 + 1000) * 0.02 = 20000020 m on L1.
    const t_obsInternal& o = dec.decodedObs[1].obsData;
    QCOMPARE(o.satSys, 'G');
    QCOMPARE(o.satNum, 6);
    QCOMPARE(o.GPSWeek, 2090);
    // The hour comes from the clock: 303900 lies in the hour starting at 302400, and 3000 s into
    // it is the candidate nearest the clock.
    QCOMPARE(o.GPSWeeks, 302400.0 + 3000.0);
    QCOMPARE(o.C1, 20000020.0);
    QCOMPARE(o.P1, 0.0);
    QCOMPARE(o.P2, 20000020.14);
    QCOMPARE(o.C2, 0.0);
    // The phase field repeats every 8388608 cycles, so the decoder adds the multiple that brings
    // the phase closest to the range. On L1 the range is about 105100815 cycles, which gives n1 =
    // 13.
    const double n1 = std::floor((20000020.0 / kGpsL1Wavelength - 1001) / 8388608.0 + 0.5);
    QCOMPARE(o.L1, 1001 + 8388608.0 * n1);
    const double n2 = std::floor((20000020.0 / kGpsL2Wavelength - 1001.25) / 8388608.0 + 0.5);
    QCOMPARE(o.L2, 1001.25 + 8388608.0 * n2);
    // The slip counts are the loss counters sent for k = 1. The lock time has no source in these
    // messages and stays at -1.
    QCOMPARE(o.slip_cnt_L1, 1);
    QCOMPARE(o.slip_cnt_L2, 1);
    QCOMPARE(o.lock_timei_L1, -1);
  }

  // A satellite in the range messages only gets no phase at all.
  void rangeWithoutPhaseGivesPhaseZero() {
    Stream s = gpsEpoch(5000);
    // PRN 31 is added to the L1 range message alone, at 1100000000 * 0.02 = 22000000 m. There is
    // no phase to align to the range, and a multiple of 8388608 cycles on its own would look like
    // a real phase.
    std::vector<Rtcm2ObsSat> extra = eightSats(19, 1);
    Rtcm2ObsSat lone;
    lone.id = 31;
    lone.value = 1100000000;
    extra.push_back(lone);
    Stream t;
    t.add(18, 5000, rtcm2Observations(18, 1, 0, eightSats(18, 1)));
    t.add(18, 5000, rtcm2Observations(18, 2, 0, eightSats(18, 2)));
    t.add(19, 5000, rtcm2Observations(19, 1, 0, extra));
    t.add(19, 5000, rtcm2Observations(19, 2, 0, eightSats(19, 2)));
    RTCM2Decoder dec("TEST0");
    std::vector<std::string> err;
    QCOMPARE(decodeAll(dec, t.bytes, err), 0);
    QCOMPARE(int(dec.decodedObs.size()), 9);
    // Observations come in ascending satellite order, so PRN 31 is the last of nine.
    const t_obsInternal& o = dec.decodedObs[8].obsData;
    QCOMPARE(o.satNum, 31);
    QCOMPARE(o.C1, 22000000.0);
    QCOMPARE(o.L1, 0.0);
    QCOMPARE(o.L2, 0.0);
    // The satellite was in a range message but has no slip count, so the count is taken from the
    // phase message.
    QCOMPARE(o.slip_cnt_L1, -1);
  }

  void antennaMessages() {
    Stream s;
    Rtcm2Bits m22;
    // The offsets count in 1/256 cm: 100 becomes 0.390625 cm, or 0.00390625 m in the check below.
    m22.addSigned(100, 8).addSigned(-50, 8).addSigned(25, 8);
    s.add(3, 1, message3Bits());
    s.add(22, 2, m22);
    s.add(3, 3, message3Bits());
    Rtcm2Bits m23;
    // The five-bit count must equal the number of characters that follow, here 5 for TRM55.
    m23.add(0, 2).add(0, 1).add(5, 5);
    for (char c : QByteArray("TRM55")) m23.add(static_cast<unsigned char>(c), 8);
    s.add(23, 4, m23);
    Rtcm2Bits m24;
    // Each coordinate has 38 bits in units of 0.1 mm, sent as a signed upper part of 32 bits and
    // an unsigned lower part of 6. The lower part is added even when the coordinate is negative,
    // which is why x is tested with 63.
    m24.addSigned(-372905123, 32).add(63, 6).add(0, 2).addSigned(100, 32).add(0, 6).add(0, 2);
    m24.addSigned(200, 32).add(0, 6).add(0, 1).add(1, 1).add(12345, 18).add(0, 6);
    s.add(24, 5, m24);
    RTCM2Decoder dec("TEST0");
    std::vector<std::string> err;
    // Antenna messages complete no epoch of observations, so the result is -1 although all five
    // were decoded.
    QCOMPARE(decodeAll(dec, s.bytes, err), -1);
    QCOMPARE(dec.decodedTypes, QList<int>({3, 22, 3, 23, 24}));
    // Messages 3, 22, 3 and 24 give three entries, not four: the plain position, the position with
    // the offset of message 22 added, and that of message 24.
    QCOMPARE(dec.antennaPositions.size(), 3);
    const t_antennaPosition& a = dec.antennaPositions[0];
    QCOMPARE(a.refPoint, 1);
    QCOMPARE(a.sourceMessage, 3);
    QCOMPARE(a.xx, kStation[0]);
    QVERIFY(!a.hasHeight);
    const t_antennaPosition& b = dec.antennaPositions[1];
    QCOMPARE(b.xx, kStation[0] + 0.00390625);
    QCOMPARE(b.yy, kStation[1] - 0.001953125);
    QCOMPARE(b.zz, kStation[2] + 0.0009765625);
    const t_antennaPosition& c = dec.antennaPositions[2];
    QCOMPARE(c.refPoint, 0);
    QCOMPARE(c.sourceMessage, 24);
    QVERIFY(qAbs(c.xx - -2386592.7809) < 1e-9);  // (-372905123 * 64 + 63) * 0.0001
    // The 18-bit value 12345 sent in message 24 does not turn up as a height: the entry reports 0
    // and no height.
    QCOMPARE(c.height, 0.0);
    QVERIFY(!c.hasHeight);
    QCOMPARE(dec.antennaDescriptors, QStringList({"TRM55"}));
  }

  // Packets whose data words cannot hold their fields are passed over.
  void shortMessagesAreSkipped() {
    Stream s;
    s.add(22, 1, Rtcm2Bits());
    s.add(23, 1, Rtcm2Bits());
    // Two data words hold 48 bits, while the three coordinates need 96.
    s.add(3, 1, Rtcm2Bits(), 2);
    s.add(24, 1, Rtcm2Bits(), 1);
    s.add(20, 1, Rtcm2Bits(), 1);
    s.add(1, 1, Rtcm2Bits());
    s.add(31, 1, Rtcm2Bits().add(1, 24));
    RTCM2Decoder dec("TEST0");
    std::vector<std::string> err;
    QCOMPARE(decodeAll(dec, s.bytes, err), -1);
    // The types are listed although no content was taken, so this list tells which packets
    // arrived, not which were usable.
    QCOMPARE(dec.decodedTypes, QList<int>({22, 23, 3, 24, 20, 1, 31}));
    QVERIFY(dec.antennaPositions.isEmpty());
    QVERIFY(dec.antennaDescriptors.isEmpty());
  }

  // A bad word costs its packet only: the search goes on in the same call.
  void bitErrorInMiddlePacket() {
    Stream s;
    s.add(1, 1, Rtcm2Bits().add(5, 24));
    // The length before the packet is added is the offset of its first byte.
    const int secondStart = s.bytes.size();
    s.add(3, 2, message3Bits());
    s.add(31, 3, Rtcm2Bits().add(5, 24));
    // RTCM 2 puts six bits in a byte and so five bytes in a word. Byte 12 lies in the third word,
    // the first one after the two header words, so the header is intact and only the parity of a
    // data word fails.
    s.bytes[secondStart + 12] = static_cast<char>(s.bytes[secondStart + 12] ^ 0x02);
    RTCM2Decoder dec("TEST0");
    std::vector<std::string> err;
    decodeAll(dec, s.bytes, err);
    QCOMPARE(dec.decodedTypes, QList<int>({1, 31}));
    // At most ten bytes, the length of two words, may stay behind. The damaged packet must not
    // remain in the buffer and be searched again with each call.
    QVERIFY(dec.buffer.size() <= 10);
  }

  void hourAmbiguity_data() {
    QTest::addColumn<double>("t");
    QTest::addColumn<int>("refWeek");
    QTest::addColumn<double>("refSeconds");
    QTest::addColumn<int>("week");
    QTest::addColumn<double>("seconds");
    // The result is the time nearest the reference that has the given seconds in its hour. For
    // 3599.99 and 7210 the candidates are 3599.99, 7199.99 and 10799.99, and the second is
    // closest.
    QTest::newRow("just before the hour") << 3599.99 << 2000 << 7210.0 << 2000 << 7199.99;
    QTest::newRow("into the next hour") << 5.0 << 2000 << 3600.0 + 3595.0 << 2000 << 7205.0;
    // Second 3595 nearest to second 5 is -5, which has to be carried into the week before: 604800
    // - 5 = 604795.
    QTest::newRow("back into the previous week") << 3595.0 << 2000 << 5.0 << 1999 << 604795.0;
    // A reference of 604805 is second 5 of the next week, so the result must be normalised and the
    // week raised.
    QTest::newRow("reference past the week end") << 10.0 << 2000 << 604805.0 << 2001 << 10.0;
  }
  void hourAmbiguity() {
    QFETCH(double, t);
    QFETCH(int, refWeek);
    QFETCH(double, refSeconds);
    QFETCH(int, week);
    QFETCH(double, seconds);
    int w;
    double s;
    resolveHourAmbiguity(t, refWeek, refSeconds, w, s);
    QCOMPARE(w, week);
    QVERIFY(qAbs(s - seconds) < 1e-6);
  }

  // A stream of more than an hour decoded with a clock that stands still,
  // as offline: each epoch follows the one before, across the hour and the
  // week, for observations of messages 18 and 19 and of messages 20 and 21.
  // With a clock that follows the data, as online, each epoch lies in the
  // hour nearest the clock, also after an outage of hours.
  void longStreamKeepsEveryEpoch_data() {
    QTest::addColumn<bool>("corrections");
    QTest::addColumn<QDateTime>("clock");
    QTest::addColumn<int>("startOffset");  // first epoch, seconds from the clock
    QTest::addColumn<bool>("clockFollows");
    QTest::addColumn<int>("outage");  // seconds lost after the 38th epoch
    const QDateTime wednesday(QDate(2020, 1, 29), QTime(12, 25), Qt::UTC);
    const QDateTime saturday(QDate(2020, 2, 1), QTime(23, 40), Qt::UTC);
    // The epochs run from 12:10 to 13:25 while the clock stays at 12:25. After 12:55 the hour
    // nearest the clock would be wrong, so the hour must follow from the epoch before.
    QTest::newRow("18 and 19") << false << wednesday << -900 << false << 0;
    QTest::newRow("20 and 21") << true << wednesday << -900 << false << 0;
    QTest::newRow("18 and 19, first epoch before the clock's hour")
        << false << wednesday << -1740 << false << 0;
    // The first epoch is at 23:30 on Saturday, so the one with k = 30 falls on the start of the
    // next week.
    QTest::newRow("18 and 19 into the next week") << false << saturday << -600 << false << 0;
    QTest::newRow("20 and 21 into the next week") << true << saturday << -600 << false << 0;
    // Here the outage separates 23:57 from 02:28. The hour nearest the previous epoch would be
    // wrong after such a gap, so the clock has to decide.
    QTest::newRow("18 and 19, clock following") << false << saturday << -1200 << true << 9000;
    QTest::newRow("20 and 21, clock following") << true << saturday << -1200 << true << 9000;
  }
  void longStreamKeepsEveryEpoch() {
    QFETCH(bool, corrections);
    QFETCH(QDateTime, clock);
    QFETCH(int, startOffset);
    QFETCH(bool, clockFollows);
    QFETCH(int, outage);
    setOfflineClock(clock);
    int clockWeek;
    double clockSeconds;
    currentGpsWeekAndSeconds(clockWeek, clockSeconds);
    // Seconds counted from week 0, so that epochs can be added up and compared without regard to
    // the week end.
    const double start = clockWeek * 604800.0 + clockSeconds + startOffset;
    const int epochs = 76;  // one a minute for 75 minutes, and the outage
    auto epochAt = [&](int k) { return start + 60.0 * k + (k >= 38 ? outage : 0); };

    RTCM2Decoder dec("LONG");
    // Only the rows with corrections need this: the corrections below refer to PRN 5 with IOD 40,
    // and without that issue no observation could be formed.
    QVERIFY(dec.storeEphemeris(ephemeris(5, 40)));
    std::vector<std::string> err;
    Stream s;
    s.add(3, 0, message3Bits());
    dec.decode(s.bytes.constData(), s.bytes.size(), err);
    Rtcm2CorrSatData corr;
    corr.id = 5;
    corr.iod = 40;
    corr.value = 120;

    QList<double> times;
    for (int k = 0; k < epochs; ++k) {
      const double epoch = epochAt(k);
      // online the data arrive a little after their epoch
      if (clockFollows) setOfflineClock(gpsWeekToDateTime(0, epoch + 2.5));
      // The half rounds to the nearest count. A minute is exactly 100 counts, and truncating a
      // quotient such as 99.9999 would put the epoch 0.6 s early.
      const unsigned z = static_cast<unsigned>(std::fmod(epoch, 3600.0) / 0.6 + 0.5);
      // The stream keeps growing so that the encoder continues from word to word, but the decoder
      // is given only the bytes added in this round.
      const int from = s.bytes.size();
      if (corrections) {
        s.add(21, z, rtcm2Corrections(21, 1, 0, {corr}));
      } else {
        for (int type : {18, 19})
          for (int freq : {1, 2}) s.add(type, z, rtcm2Observations(type, freq, 0, eightSats(type, freq)));
      }
      QCOMPARE(dec.decode(s.bytes.constData() + from, s.bytes.size() - from, err), 0);
      QVERIFY(!dec.decodedObs.empty());
      for (const t_obs& o : dec.decodedObs) {
        // 604800 is allowed because the week end may be written as the last second of one week or
        // the first of the next. The sum taken below is the same for both.
        QVERIFY(o.obsData.GPSWeeks >= 0 && o.obsData.GPSWeeks <= 604800);
        times.append(o.obsData.GPSWeek * 604800.0 + o.obsData.GPSWeeks);
      }
      // Emptied after each epoch, so that an observation enters the list of times once.
      dec.decodedObs.clear();
    }
    QCOMPARE(times.size(), epochs * (corrections ? 1 : 8));
    const int perEpoch = times.size() / epochs;
    for (int i = 0; i < times.size(); ++i) {
      // With eight observations an epoch, number 17 belongs to epoch 17 / 8 = 2.
      const double expected = epochAt(i / perEpoch);
      QVERIFY2(qAbs(times[i] - expected) < 1e-6,
               qPrintable(QString("observation %1: %2 instead of %3")
                              .arg(i)
                              .arg(gpsWeekToDateTime(0, times[i]).toString(Qt::ISODate))
                              .arg(gpsWeekToDateTime(0, expected).toString(Qt::ISODate))));
    }
  }

  void rangeToSatelliteSolvesLightTime_data() {
    QTest::addColumn<bool>("atCentre");
    QTest::newRow("station") << false;
    QTest::newRow("earth centre") << true;
  }
  void rangeToSatelliteSolvesLightTime() {
    QFETCH(bool, atCentre);
    t_ephGPS eph;
    eph.setFromRecord(ephemeris(5, 45));
    // At the earth's centre the rotation of the receiver has no effect and the range is simply the
    // orbit radius, which separates errors of the light time from errors of the rotation.
    const double r[3] = {atCentre ? 0 : kStation[0], atCentre ? 0 : kStation[1], atCentre ? 0 : kStation[2]};
    double rho, clk, ts, xs[3];
    int wt;
    rangeToSatellite(&eph, r[0], r[1], r[2], 2090, 304200.0, rho, clk, wt, ts, xs);
    // the range is the distance to where the satellite was when it sent,
    // seen from the receiver turned back by the earth's rotation meanwhile
    const double alpha = rho * kEarthRotationRate / kSpeedOfLight;
    const double rx = std::cos(alpha) * r[0] - std::sin(alpha) * r[1];
    const double ry = std::cos(alpha) * r[1] + std::sin(alpha) * r[0];
    double sat[4], v[3];
    // The orbit is evaluated at the sending time that follows from the returned range. The check
    // is thus whether range and sending time fit each other.
    eph.satellitePosition(2090, 304200.0 - rho / kSpeedOfLight, sat, v);
    const double d = std::sqrt((rx - sat[0]) * (rx - sat[0]) + (ry - sat[1]) * (ry - sat[1]) +
                               (r[2] - sat[2]) * (r[2] - sat[2]));
    QVERIFY2(std::fabs(d - rho) < 2e-3, qPrintable(QString::number(d - rho)));
    QCOMPARE(wt, 2090);
    // The clock is returned in metres, the satellite clock in seconds times the speed of light.
    QVERIFY(std::fabs(clk - sat[3] * kSpeedOfLight) < 1e-3);
    QVERIFY(rho > 1.9e7 && rho < 3.0e7);
  }

  void correctionsBecomeObservations() {
    RTCM2Decoder dec("TEST0");
    std::vector<std::string> err;
    const int prns[6] = {3, 7, 11, 0, 20, 25};  // 0 is PRN 32
    // PRN 20 has an IODC above 255: found by its 8-bit IODE
    for (int p : prns) {
      const int prn = p == 0 ? 32 : p;
      QVERIFY(dec.storeEphemeris(ephemeris(prn, prn == 20 ? 300 : 40 + prn)));
    }

    // The z count gives 1800 s and the microseconds 0.123456 s, so t is 1800.123456. The epoch tr
    // is that time rounded to 0.01 s, 1800.12.
    const unsigned z = 3000;
    const unsigned tom = 123456;
    const double t = z * 0.6 + tom * 0.000001;
    const double tr = std::floor(t * 100 + 0.5) / 100;
    // The 3.456 ms between measurement and rounded epoch amount to about 1036 km, so the ranges
    // are badly wrong if this term is dropped.
    const double dtc = (t - tr) * kSpeedOfLight;
    int w1, w2;
    double s1, s2;
    // The first pair is the true time of measurement and is used for the geometry. The second is
    // the rounded epoch that the observations are labelled with.
    resolveHourAmbiguity(t, 2090, 303900.0, w1, s1);
    resolveHourAmbiguity(tr, 2090, 303900.0, w2, s2);

    // What the station measured, in m; the corrections are built from it.
    struct Expected {
      // Phases are in cycles, ranges in metres. The entries follow the order of prns, not the PRN.
      double l1, l2, r1, r2;
    };
    std::vector<Expected> expected;
    std::vector<Rtcm2CorrSatData> m20l1, m20l2, m21l1, m21l2;
    for (int k = 0; k < 6; ++k) {
      const int prn = prns[k] == 0 ? 32 : prns[k];
      t_ephGPS eph;
      eph.setFromRecord(ephemeris(prn, prn == 20 ? 300 : 40 + prn));
      double rho, clk, ts, xs[3];
      int wt;
      rangeToSatellite(&eph, kStation[0], kStation[1], kStation[2], w1, s1, rho, clk, wt, ts, xs);
      const double model = rho + dtc - clk;
      Rtcm2CorrSatData c;
      c.id = prns[k];
      c.iod = eph.issueOfDataEphemeris();
      // Tells that more messages of this epoch follow, so the decoder must wait. The last message
      // clears it for k = 2 and k = 5 only, and the epoch must still be completed.
      c.more = true;
      c.loss = k + 1;
      Rtcm2CorrSatData p1 = c, p2 = c, c2 = c;
      // For k = 1 this is 2483, or about 9.7 cycles. Factor and offset differ between the
      // frequencies, so exchanged corrections would be noticed.
      c.value = 256 * 10 * k - 77;  // phase corrections, 1/256 cycle
      c2.value = -256 * 7 * k + 13;
      // The two patterns together give all four pairings of C or P code on L1 and L2 among the six
      // satellites.
      p1.pCode = k % 2 == 1;
      p1.value = 300 * k - 811;  // 0.02 m
      p2.pCode = k % 3 != 0;
      // The scale flag changes the unit of the value from 0.02 m to 0.32 m: for k = 1, -95 means
      // -30.4 m. Ignoring it would make the correction 16 times too small.
      p2.largeScale = true;
      p2.value = -100 * k + 5;  // 0.32 m
      p2.more = k == 5 ? false : true;
      if (k == 2) p2.more = false;
      // A correction is the modelled range minus the measured one, so the measurement is the model
      // minus the correction. Phase corrections go through metres by the wavelength and back into
      // cycles.
      expected.push_back({(model - c.value / 256.0 * kGpsL1Wavelength) / kGpsL1Wavelength,
                          (model - c2.value / 256.0 * kGpsL2Wavelength) / kGpsL2Wavelength, model - p1.value * 0.02,
                          model - p2.value * 0.32});
      m20l1.push_back(c);
      m20l2.push_back(c2);
      m21l1.push_back(p1);
      m21l2.push_back(p2);
    }
    Stream s;
    // The position is sent first, because corrections cannot be turned back into ranges without
    // it.
    s.add(3, z - 5, message3Bits());
    s.add(20, z, rtcm2Corrections(20, 1, tom, m20l1));
    s.add(20, z, rtcm2Corrections(20, 2, tom, m20l2));
    s.add(21, z, rtcm2Corrections(21, 1, tom, m21l1));
    const int beforeLast = s.bytes.size();
    s.add(21, z, rtcm2Corrections(21, 2, tom, m21l2));

    // Three of the four messages are in, and nothing may be handed out before the last one
    // arrives.
    QCOMPARE(dec.decode(s.bytes.constData(), beforeLast, err), -1);
    QVERIFY(dec.decodedObs.empty());
    QCOMPARE(dec.decode(s.bytes.constData() + beforeLast, s.bytes.size() - beforeLast, err), 0);
    QVERIFY2(err.empty(), err.empty() ? "" : err.front().c_str());
    QCOMPARE(int(dec.decodedObs.size()), 6);
    // ascending key order: 3, 7, 11, 20, 25, 32
    const int order[6] = {0, 1, 2, 4, 5, 3};
    for (int i = 0; i < 6; ++i) {
      const int k = order[i];
      const t_obsInternal& o = dec.decodedObs[i].obsData;
      QCOMPARE(o.satSys, 'G');
      QCOMPARE(o.satNum, prns[k] == 0 ? 32 : prns[k]);
      QCOMPARE(o.GPSWeek, w2);
      QCOMPARE(o.GPSWeeks, s2);
      QVERIFY(qAbs(o.GPSWeeks - (302400 + 1800 + 0.12)) < 1e-6);
      QVERIFY(qAbs(o.L1 - expected[k].l1) < 1e-6);
      QVERIFY(qAbs(o.L2 - expected[k].l2) < 1e-6);
      const bool p1 = k % 2 == 1, p2 = k % 3 != 0;
      QVERIFY(qAbs((p1 ? o.P1 : o.C1) - expected[k].r1) < 1e-6);
      // The code that was not sent stays at exactly 0, so one range never appears under both
      // names.
      QCOMPARE(p1 ? o.C1 : o.P1, 0.0);
      QVERIFY(qAbs((p2 ? o.P2 : o.C2) - expected[k].r2) < 1e-6);
      QCOMPARE(p2 ? o.C2 : o.P2, 0.0);
      QCOMPARE(o.slip_cnt_L1, k + 1);
      QCOMPARE(o.slip_cnt_L2, k + 1);
    }
  }

  void missingEphemerisTexts() {
    RTCM2Decoder dec("TEST0");
    // PRN 5 is held, but with issue 40 where the corrections ask for 25. PRN 9 is not held at all.
    // The two cases give different texts, and only the first lists the issues asked for.
    QVERIFY(dec.storeEphemeris(ephemeris(5, 40)));
    Rtcm2CorrSatData a;
    a.id = 5;
    a.iod = 25;
    Rtcm2CorrSatData b;
    b.id = 9;
    b.iod = 25;
    Rtcm2CorrSatData g;  // GLONASS: kept, never an observation or a text
    g.id = 4;
    g.glonass = true;
    Stream s;
    s.add(3, 10, message3Bits());
    std::vector<Rtcm2CorrSatData> l1 = {a, b, g};
    // The phase message announces more to come, so the epoch ends with message 21 and each
    // satellite gets a single text for both messages.
    for (auto& x : l1) x.more = true;
    s.add(20, 20, rtcm2Corrections(20, 1, 0, l1));
    s.add(21, 20, rtcm2Corrections(21, 1, 0, {a, b, g}));
    std::vector<std::string> err;
    // The epoch counts as complete although no satellite could be used.
    QCOMPARE(decodeAll(dec, s.bytes, err), 0);
    QVERIFY(dec.decodedObs.empty());
    const std::vector<std::string> want = {"missing eph for G05 , IODs L1: 25   P1: 25   ",
                                           "missing eph for G09"};
    QCOMPARE(err, want);
    // the next call without corrections empties the texts
    QCOMPARE(dec.decode(nullptr, 0, err), -1);
    QVERIFY(err.empty());
  }

  void noStationPositionNoObservations() {
    RTCM2Decoder dec("TEST0");
    QVERIFY(dec.storeEphemeris(ephemeris(5, 40)));
    Rtcm2CorrSatData a;
    a.id = 5;
    a.iod = 40;
    Stream s;
    s.add(21, 20, rtcm2Corrections(21, 1, 0, {a}));
    std::vector<std::string> err;
    // The ephemeris fits and only the position is absent. That gives neither an observation nor a
    // text, and the epoch still completes.
    QCOMPARE(decodeAll(dec, s.bytes, err), 0);
    QVERIFY(dec.decodedObs.empty());
    QVERIFY(err.empty());
  }

  void newEpochDropsUnfinishedBlock() {
    RTCM2Decoder dec("TEST0");
    QVERIFY(dec.storeEphemeris(ephemeris(5, 40)));
    Rtcm2CorrSatData a;
    a.id = 5;
    a.iod = 40;
    a.more = true;
    Rtcm2CorrSatData last = a;
    last.more = false;
    Stream s;
    s.add(3, 10, message3Bits());
    s.add(20, 20, rtcm2Corrections(20, 1, 0, {a}));
    // The z count is one higher, 0.6 s later, while the block of count 20 still waits for more.
    // The new count must discard it, or its phase would be paired with the range of another epoch.
    s.add(21, 21, rtcm2Corrections(21, 1, 0, {last}));
    std::vector<std::string> err;
    QCOMPARE(decodeAll(dec, s.bytes, err), 0);
    QCOMPARE(int(dec.decodedObs.size()), 1);
    QCOMPARE(dec.decodedObs[0].obsData.L1, 0.0);  // the phase of the dropped block is gone
    QVERIFY(dec.decodedObs[0].obsData.C1 != 0.0);
  }

  // An IOD of 0 is an issue like any other; kinds the station did not send
  // in the epoch stay empty even when an ephemeris of IOD 0 is held.
  void issueZeroAndKindsNotSent() {
    RTCM2Decoder dec("TEST0");
    QVERIFY(dec.storeEphemeris(ephemeris(5, 0)));
    Rtcm2CorrSatData a;
    a.id = 5;
    a.iod = 0;
    // 40 units are 0.8 m. The large C1 checked below therefore comes from the model range and not
    // from the correction itself.
    a.value = 40;
    Stream s;
    s.add(3, 10, message3Bits());
    s.add(21, 20, rtcm2Corrections(21, 1, 0, {a}));
    std::vector<std::string> err;
    QCOMPARE(decodeAll(dec, s.bytes, err), 0);
    QVERIFY(err.empty());
    QCOMPARE(int(dec.decodedObs.size()), 1);
    const t_obsInternal& o = dec.decodedObs[0].obsData;
    QVERIFY(o.C1 > 1.9e7);
    QCOMPARE(o.L1, 0.0);
    QCOMPARE(o.L2, 0.0);
    QCOMPARE(o.P2, 0.0);
    QCOMPARE(o.C2, 0.0);
    QCOMPARE(o.slip_cnt_L1, -1);
  }

  // Elements that make the orbit undefined must not keep the light-time
  // loop turning.
  void rangeToSatelliteReturnsOnNonsense() {
    gpsephemeris r = ephemeris(5, 45);
    // The orbit model needs the square root of 1 - e * e, here of -3. Comparisons with NaN are
    // false, so a loop that runs until the change is small would never see its end.
    r.e = 2.0;  // no ellipse: the model gives NaN
    t_ephGPS eph;
    eph.setFromRecord(r);
    double rho, clk, ts, xs[3];
    int wt;
    rangeToSatellite(&eph, kStation[0], kStation[1], kStation[2], 2090, 304200.0, rho, clk, wt, ts, xs);
    QVERIFY(!std::isfinite(rho));
  }

  void ephemerisStore_data() {
    QTest::addColumn<QList<int>>("toes");  // hours; IODC = 10 + hour unless equal
    QTest::addColumn<QList<int>>("iodcs");
    QTest::addColumn<QList<bool>>("stored");
    QTest::addColumn<QList<int>>("kept");  // toes in hours, oldest first
    // At most three ephemerides are held for a satellite, and the oldest gives way to a newer one.
    QTest::newRow("four in order keep the last three")
        << QList<int>{2, 4, 6, 8} << QList<int>{1, 2, 3, 4} << QList<bool>{true, true, true, true}
        << QList<int>{4, 6, 8};
    QTest::newRow("same issue is not stored") << QList<int>{2, 2} << QList<int>{1, 1}
                                              << QList<bool>{true, false} << QList<int>{2};
    // With three newer ones held, 2 h would be the first to be dropped again, so it is refused.
    QTest::newRow("older than three held") << QList<int>{4, 6, 8, 2} << QList<int>{1, 2, 3, 4}
                                           << QList<bool>{true, true, true, false} << QList<int>{4, 6, 8};
    // Only two are held here, so there is room and the older one is accepted at the front.
    QTest::newRow("older one goes to the front") << QList<int>{4, 6, 2} << QList<int>{1, 2, 3}
                                                 << QList<bool>{true, true, true} << QList<int>{2, 4, 6};
    // After three calls the list is 2, 4, 8. Then 6 is put between 4 and 8, and 2 is dropped to
    // keep three.
    QTest::newRow("between two held") << QList<int>{2, 8, 4, 6} << QList<int>{1, 2, 3, 4}
                                      << QList<bool>{true, true, true, true} << QList<int>{4, 6, 8};
  }
  void ephemerisStore() {
    QFETCH(QList<int>, toes);
    QFETCH(QList<int>, iodcs);
    QFETCH(QList<bool>, stored);
    QFETCH(QList<int>, kept);
    RTCM2Decoder dec("TEST0");
    for (int i = 0; i < toes.size(); ++i)
      QCOMPARE(dec.storeEphemeris(ephemeris(7, iodcs[i], toes[i] * 3600)), stored[i]);
    // If the name were absent, value would give an empty list and the comparison below would fail
    // in the normal way.
    const QList<t_eph*> list = dec.ephemerides.value("G07");
    QList<int> hours;
    for (const t_eph* e : list) hours.append(static_cast<int>(e->refTime / 3600));
    QCOMPARE(hours, kept);
  }
};

QTEST_GUILESS_MAIN(TestRtcm2Decoder)
#include "test_rtcm2_decoder.moc"
