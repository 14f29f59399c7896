/*
 * Checks the decoder of clock, orbit and code bias messages against frames built by the test
 * encoder. A sample record is filled, encoded and framed, then decoded into a zeroed record that
 * is compared with the sample. A result of 0 ends an epoch, 1 announces more messages and negative
 * values refuse the frame. The decoder adds to the record it is given, so tests that need a
 * sequence pass the same record again, and the others start from fresh ones.
 */
#include <QtTest>
#include <cstring>
#include <memory>

#include "decoders/rtcm3/clockOrbit.h"
#include "support/ClockOrbitTestEncoder.h"

using Enc = ClockOrbitTestEncoder;

namespace {

// Records are large; keep them on the heap and zeroed like the decoder does.
std::unique_ptr<ClockOrbitRecord> emptyClockOrbit() {
  auto rec = std::make_unique<ClockOrbitRecord>();
  // Clears the padding too, which lets refusedMessagesStoreNothing() compare whole records with
  // memcmp.
  std::memset(rec.get(), 0, sizeof(ClockOrbitRecord));
  return rec;
}
std::unique_ptr<BiasRecord> emptyBias() {
  auto rec = std::make_unique<BiasRecord>();
  std::memset(rec.get(), 0, sizeof(BiasRecord));
  return rec;
}

bool isGlonass(int type) { return type == 4053 || type == 4054 || type == 4055 || type == 4057; }

// A record of the given system with satellites ids, distinct values per
// satellite (extremes of the 20-bit ranges on the first one).
std::unique_ptr<ClockOrbitRecord> sampleClockOrbit(bool glonass, int epochTime,
                                                   const QList<int>& ids) {
  auto rec = emptyClockOrbit();
  // Both systems share one array: GPS satellites start at 0, GLONASS satellites at the offset. The
  // ids are not checked against the room there, so the caller must keep the list short enough.
  const int first = glonass ? kClockOrbitGlonassOffset : 0;
  if (glonass) {
    rec->glonassEpochTime = epochTime;
    rec->numberOfGlonassSat = ids.size();
  } else {
    rec->gpsEpochTime = epochTime;
    rec->numberOfGpsSat = ids.size();
  }
  rec->orbitFlag1 = 1;
  rec->orbitFlag2 = 0;
  for (int i = 0; i < ids.size(); ++i) {
    ClockOrbitSat& s = rec->sat[first + i];
    s.id = ids[i];
    // 97, 107, 117 and so on, so that swapped satellites would be noticed.
    s.iod = 10 * i + 97;
    if (i == 0) {
      // Three groups with units of 0.001, 0.00001 and 0.0000002. The signed 20-bit range is
      // -524288 to 524287, which gives -524.288 and 524.287 in the first group, and -0.1048576 and
      // 0.1048574 in the last.
      const double orbit[9] = {-524.288, 524.287, 1.201, -5.24288, 5.24287, 0.00001,
                               -0.1048576, 0.1048574, 0.0000002};
      const double clock[3] = {5.291, -5.24288, -0.1048576};
      std::memcpy(s.orbit, orbit, sizeof orbit);
      std::memcpy(s.clock, clock, sizeof clock);
    } else {
      // Whole multiples of each unit, so encoding loses nothing. For i = 1 the first value is
      // 0.001 * 96 = 0.096 and the last 0.0000002 * 104 = 0.0000208.
      for (int k = 0; k < 9; ++k) s.orbit[k] = (k < 3 ? 0.001 : k < 6 ? 0.00001 : 0.0000002) * (i * 100 + k - 4);
      // Negative for these satellites, to exercise the sign: for i = 1 the first value is -0.077.
      for (int k = 0; k < 3; ++k) s.clock[k] = (k == 0 ? 0.001 : k == 1 ? 0.00001 : 0.0000002) * (-i * 77 + k);
    }
  }
  return rec;
}

std::unique_ptr<BiasRecord> sampleBias(bool glonass, int epochTime, const QList<int>& ids,
                                       int biasesPerSat) {
  auto rec = emptyBias();
  const int first = glonass ? kClockOrbitGlonassOffset : 0;
  if (glonass) {
    rec->glonassEpochTime = epochTime;
    rec->numberOfGlonassSat = ids.size();
  } else {
    rec->gpsEpochTime = epochTime;
    rec->numberOfGpsSat = ids.size();
  }
  for (int i = 0; i < ids.size(); ++i) {
    BiasSat& s = rec->sat[first + i];
    s.id = ids[i];
    // The count is stored as given while the loop below stops at the array's end. This lets a test
    // announce 11 biases without writing past the array.
    s.numberOfCodeBiases = biasesPerSat;
    for (int j = 0; j < biasesPerSat && j < kMaxCodeBiases; ++j) {
      s.biases[j].type = j + 1;
      // The first bias is the lowest 20-bit value in units of 0.01: -524288 * 0.01. The others
      // differ by satellite and type; the second bias of the first satellite is 1.23 - 0.5 = 0.73.
      s.biases[j].bias = j == 0 ? -5242.88f : static_cast<float>((i + 1) * 1.23 - j * 0.5);
    }
  }
  return rec;
}

// The order of the result checks matters to callers: used is written on 0 or 1 and left alone on a
// refusal, so it has to be read after the result.
int decode(ClockOrbitRecord* co, BiasRecord* bias, const QByteArray& bytes, int* used) {
  return decodeClockOrbitBias(co, bias, bytes.constData(), static_cast<std::size_t>(bytes.size()), used);
}

QByteArray gpsCombinedFrame(int epoch, const QList<int>& ids, bool more = false) {
  return Enc::clockOrbitFrame(4056, *sampleClockOrbit(false, epoch, ids), more);
}

}  // namespace

class TestClockOrbit : public QObject {
  Q_OBJECT
 private slots:
  void resultCodes_data();
  void resultCodes();
  void messageKinds_data();
  void messageKinds();
  void combinedOrbitAndClockEpoch();
  void recordChecks_data();
  void recordChecks();
  void emptyGpsMessageStillCounts();
  void epochTimeCountIsCapped();
  void refusedMessagesStoreNothing_data();
  void refusedMessagesStoreNothing();
  void nothingReadBehindThePayload();
  void trailingPayloadBitsIgnored();
};

void TestClockOrbit::resultCodes_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<int>("expected");
  QTest::addColumn<int>("expectedUsed");  // -1: left alone

  const QByteArray good = gpsCombinedFrame(1000, {5, 7});
  QByteArray badCrc = good;
  // One bit behind the three header bytes: the length stays right and the CRC alone fails.
  badCrc[10] = char(badCrc[10] ^ 0x04);
  // The length field says 0x064 = 100 bytes of payload, of which four are there.
  QByteArray sevenL100("\xD3\x00\x64\x01\x02\x03\x04", 7);
  QByteArray notPreamble = good;
  notPreamble[0] = char(0xD2);

  // Six bytes are refused as too few before the length is considered; from seven bytes on, a frame
  // that is not complete gives -32.
  QTest::newRow("six bytes") << QByteArray("\xD3\x00\x10\xFB\x50\x00", 6) << -30 << -1;
  QTest::newRow("seven bytes, L 100") << sevenL100 << -32 << -1;
  QTest::newRow("frame cut before its CRC") << good.left(good.size() - 1) << -32 << -1;
  QTest::newRow("first byte not 0xD3") << notPreamble << -2 << -1;
  // The six bits between the preamble and the 10-bit length must be zero. This row sets the lowest
  // of them and the next row the highest; both are refused like a wrong first byte.
  QTest::newRow("reserved bits set") << Enc::frame(Enc::clockOrbitPayload(4056, *sampleClockOrbit(false, 1000, {5})), 0x01) << -2 << -1;
  QTest::newRow("reserved top bit set") << Enc::frame(Enc::clockOrbitPayload(4056, *sampleClockOrbit(false, 1000, {5})), 0x20) << -2 << -1;
  QTest::newRow("CRC bit changed") << badCrc << -3 << -1;
  // Well-formed frames of other types. 4049 and 4058 lie directly outside the accepted range of
  // 4050 to 4057.
  QTest::newRow("message 1004") << Enc::otherFrame(1004, 20) << -1 << -1;
  QTest::newRow("message 4049") << Enc::otherFrame(4049, 20) << -1 << -1;
  QTest::newRow("message 4058") << Enc::otherFrame(4058, 20) << -1 << -1;
  // An empty frame is just six bytes, header and CRC. The four bytes behind it lift the block over
  // the size check, so the missing message type is what gets refused.
  QTest::newRow("empty payload, more bytes behind") << Enc::frame(QByteArray()) + QByteArray(4, '\xD3') << -4 << -1;
  QTest::newRow("last message") << good << 0 << good.size();
  QTest::newRow("more messages follow") << gpsCombinedFrame(1000, {5, 7}, true) << 1 << good.size();
  // The bytes used cover the frame and not the block, so a caller can go on at the next byte.
  QTest::newRow("frame followed by other bytes") << good + QByteArray(40, '\x11') << 0 << good.size();
}

void TestClockOrbit::resultCodes() {
  QFETCH(QByteArray, bytes);
  QFETCH(int, expected);
  QFETCH(int, expectedUsed);
  auto co = emptyClockOrbit();
  auto bias = emptyBias();
  // No successful decode gives -1, so finding it again proves that a refusal did not write the
  // value.
  int used = -1;
  QCOMPARE(decode(co.get(), bias.get(), bytes, &used), expected);
  QCOMPARE(used, expectedUsed);
  // The pointer for the bytes used is optional.
  auto co2 = emptyClockOrbit();
  auto bias2 = emptyBias();
  QCOMPARE(decode(co2.get(), bias2.get(), bytes, nullptr), expected);
}

void TestClockOrbit::messageKinds_data() {
  QTest::addColumn<int>("type");
  QTest::addColumn<int>("epochTime");
  // The epoch times sit at limits: 604799 is the last second of a week.
  QTest::newRow("4050 GPS orbit") << 4050 << 604799;
  QTest::newRow("4051 GPS clock") << 4051 << 1000;
  // The largest 20-bit value, 2^20 - 1.
  QTest::newRow("4052 GPS code bias") << 4052 << 1048575;
  QTest::newRow("4053 GLONASS orbit") << 4053 << 86399;
  // The largest 17-bit value, 2^17 - 1.
  QTest::newRow("4054 GLONASS clock") << 4054 << 131071;
  // 20 bits: a value above the 17-bit range survives
  QTest::newRow("4055 GLONASS code bias") << 4055 << 700000;
  QTest::newRow("4056 GPS combined") << 4056 << 345600;
  QTest::newRow("4057 GLONASS combined") << 4057 << 43210;
}

void TestClockOrbit::messageKinds() {
  QFETCH(int, type);
  QFETCH(int, epochTime);
  const bool glonass = isGlonass(type);
  const int first = glonass ? kClockOrbitGlonassOffset : 0;
  // Deliberately unsorted: the satellites must come back in the order sent, not sorted by id.
  const QList<int> ids = glonass ? QList<int>{24, 1, 13} : QList<int>{5, 32, 17, 1};
  auto co = emptyClockOrbit();
  auto bias = emptyBias();
  int used = 0;

  if (type == 4052 || type == 4055) {
    auto sent = sampleBias(glonass, epochTime, ids, 10);
    // A satellite without biases in the middle: the block of the next one must be found right
    // behind its count.
    sent->sat[first + 1].numberOfCodeBiases = 0;
    const QByteArray bytes = Enc::biasFrame(type, *sent);
    QCOMPARE(decode(co.get(), bias.get(), bytes, &used), 0);
    QCOMPARE(used, bytes.size());
    QCOMPARE(glonass ? bias->glonassEpochTime : bias->gpsEpochTime, epochTime);
    QCOMPARE(glonass ? bias->numberOfGlonassSat : bias->numberOfGpsSat, ids.size());
    // The count of the other system stays zero, so a message cannot be filed under the wrong one.
    QCOMPARE(glonass ? bias->numberOfGpsSat : bias->numberOfGlonassSat, 0);
    for (int i = 0; i < ids.size(); ++i) {
      const BiasSat& got = bias->sat[first + i];
      const BiasSat& want = sent->sat[first + i];
      QCOMPARE(got.id, want.id);
      QCOMPARE(got.numberOfCodeBiases, want.numberOfCodeBiases);
      for (int j = 0; j < want.numberOfCodeBiases; ++j) {
        QCOMPARE(got.biases[j].type, want.biases[j].type);
        // The message carries whole hundredths and the record a float, so the expected value takes
        // the same two steps: round to the unit, then narrow.
        QCOMPARE(got.biases[j].bias, static_cast<float>(std::llround(want.biases[j].bias / 0.01) * 0.01));
      }
    }
    // The other record is untouched.
    QCOMPARE(co->numberOfGpsSat + co->numberOfGlonassSat + co->gpsEpochTimeCount, 0);
    return;
  }

  auto sent = sampleClockOrbit(glonass, epochTime, ids);
  const QByteArray bytes = Enc::clockOrbitFrame(type, *sent);
  QCOMPARE(decode(co.get(), bias.get(), bytes, &used), 0);
  QCOMPARE(used, bytes.size());
  // The types from 4056 on are the combined ones and carry both parts, so they set both flags.
  const bool orbit = type == 4050 || type == 4053 || type >= 4056;
  const bool clock = type == 4051 || type == 4054 || type >= 4056;
  QCOMPARE(glonass ? co->glonassEpochTime : co->gpsEpochTime, epochTime);
  QCOMPARE(glonass ? co->numberOfGlonassSat : co->numberOfGpsSat, ids.size());
  QCOMPARE(co->orbitDataSupplied, orbit ? 1 : 0);
  QCOMPARE(co->clockDataSupplied, clock ? 1 : 0);
  // The list of epoch times is kept for GPS messages; a GLONASS message leaves it empty.
  QCOMPARE(co->gpsEpochTimeCount, glonass ? 0 : 1);
  if (!glonass) QCOMPARE(co->gpsEpochTimes[0], epochTime);
  if (orbit) {
    QCOMPARE(co->orbitFlag1, 1);
    QCOMPARE(co->orbitFlag2, 0);
  }
  for (int i = 0; i < ids.size(); ++i) {
    const ClockOrbitSat& got = co->sat[first + i];
    const ClockOrbitSat& want = sent->sat[first + i];
    QCOMPARE(got.id, want.id);
    // Compared for clock messages too, so the iod has to arrive without an orbit.
    QCOMPARE(got.iod, want.iod);
    for (int k = 0; k < 9; ++k) {
      const double scale = k < 3 ? 0.001 : k < 6 ? 0.00001 : 0.0000002;
      // Calculated as a whole number times the unit, the way the value is transmitted. Without an
      // orbit part the field must still be the zero it started with.
      QCOMPARE(got.orbit[k], orbit ? std::llround(want.orbit[k] / scale) * scale : 0.0);
    }
    for (int k = 0; k < 3; ++k) {
      const double scale = k == 0 ? 0.001 : k == 1 ? 0.00001 : 0.0000002;
      QCOMPARE(got.clock[k], clock ? std::llround(want.clock[k] / scale) * scale : 0.0);
    }
  }
  // Extremes of the 20-bit fields come back as sent.
  if (orbit) {
    QCOMPARE(co->sat[first].orbit[0], -524.288);
    QCOMPARE(co->sat[first].orbit[1], 524.287);
  }
  if (clock) QCOMPARE(co->sat[first].clock[2], -0.1048576);
  // The first slot of the other system is still empty, which shows that the offset was applied.
  QCOMPARE(co->sat[glonass ? 0 : kClockOrbitGlonassOffset].id, 0);
}

void TestClockOrbit::combinedOrbitAndClockEpoch() {
  auto sent = sampleClockOrbit(false, 1000, {5, 7});
  auto co = emptyClockOrbit();
  auto bias = emptyBias();
  int used = 0;
  // The orbit frame announces another message and gives 1; the clock frame, decoded into the same
  // record, ends the epoch with 0.
  QCOMPARE(decode(co.get(), bias.get(), Enc::clockOrbitFrame(4050, *sent, true), &used), 1);
  QCOMPARE(decode(co.get(), bias.get(), Enc::clockOrbitFrame(4051, *sent), &used), 0);
  QCOMPARE(co->numberOfGpsSat, 2);
  QCOMPARE(co->orbitDataSupplied, 1);
  QCOMPARE(co->clockDataSupplied, 1);
  // Each message adds its own entry, even though both are of epoch 1000.
  QCOMPARE(co->gpsEpochTimeCount, 2);
  QCOMPARE(co->gpsEpochTimes[0], 1000);
  QCOMPARE(co->gpsEpochTimes[1], 1000);
  QCOMPARE(co->sat[0].orbit[2], 1.201);
  QCOMPARE(co->sat[0].clock[0], 5.291);
  QCOMPARE(co->sat[1].id, 7);
  // The clock message must fill in its part without clearing the orbit stored before it.
  QVERIFY(co->sat[1].orbit[0] != 0.0);
  QVERIFY(co->sat[1].clock[0] != 0.0);
}

// Each row decodes two frames into one pair of records. The first must be accepted; the expected
// result belongs to the second. -20 means another epoch, -21 satellites that do not match or a
// part that is already there.
void TestClockOrbit::recordChecks_data() {
  QTest::addColumn<QByteArray>("first");
  QTest::addColumn<QByteArray>("second");
  QTest::addColumn<int>("expected");
  const auto frame = [](int type, int epoch, const QList<int>& ids) {
    return Enc::clockOrbitFrame(type, *sampleClockOrbit(isGlonass(type), epoch, ids));
  };
  const auto biasFrame = [](int type, int epoch, const QList<int>& ids) {
    return Enc::biasFrame(type, *sampleBias(isGlonass(type), epoch, ids, 2));
  };
  const QByteArray orbit1000 = frame(4050, 1000, {5, 7});
  QTest::newRow("clock after orbit, same epoch") << orbit1000 << frame(4051, 1000, {5, 7}) << 0;
  QTest::newRow("clock of another epoch") << orbit1000 << frame(4051, 1001, {5, 7}) << -20;
  // Same satellites, other order: entries are matched by position, so 7, 5 does not fit 5, 7.
  QTest::newRow("satellites in another order") << orbit1000 << frame(4051, 1000, {7, 5}) << -21;
  QTest::newRow("another satellite count") << orbit1000 << frame(4051, 1000, {5, 7, 9}) << -21;
  QTest::newRow("second orbit message") << orbit1000 << frame(4050, 1000, {5, 7}) << -21;
  // The orbit flag is shared by both systems, so a GPS orbit blocks a GLONASS one even though
  // their satellites are stored apart.
  QTest::newRow("GLONASS orbit after GPS orbit") << orbit1000 << frame(4053, 1000, {5, 7}) << -21;
  // Accepted with epoch 50 and a single satellite: epoch and satellites are compared within one
  // system, and no clock was supplied yet.
  QTest::newRow("GLONASS clock after GPS orbit") << orbit1000 << frame(4054, 50, {3}) << 0;
  // A combined message needs both parts to be free; one that is already there is enough to refuse
  // it.
  QTest::newRow("combined after clock") << frame(4051, 1000, {5, 7}) << frame(4056, 1000, {5, 7}) << -21;
  QTest::newRow("combined after orbit") << orbit1000 << frame(4056, 1000, {5, 7}) << -21;
  // Unlike orbits and clocks, a bias message may be repeated within its epoch.
  QTest::newRow("bias, same epoch and satellites") << biasFrame(4052, 1000, {5, 7}) << biasFrame(4052, 1000, {5, 7}) << 0;
  QTest::newRow("bias of another epoch") << biasFrame(4052, 1000, {5, 7}) << biasFrame(4052, 1001, {5, 7}) << -20;
  QTest::newRow("bias, other satellites") << biasFrame(4055, 1000, {5, 7}) << biasFrame(4055, 1000, {5, 8}) << -21;
  // Epoch 2000 and satellite 9 would clash with the orbit if the two records were checked
  // together.
  QTest::newRow("bias does not touch the orbit record") << orbit1000 << biasFrame(4052, 2000, {9}) << 0;
}

void TestClockOrbit::recordChecks() {
  QFETCH(QByteArray, first);
  QFETCH(QByteArray, second);
  QFETCH(int, expected);
  auto co = emptyClockOrbit();
  auto bias = emptyBias();
  int used = 0;
  QCOMPARE(decode(co.get(), bias.get(), first, &used), 0);
  // Replaces the length left by the first call, so a write during a refusal would be seen.
  used = -5;
  QCOMPARE(decode(co.get(), bias.get(), second, &used), expected);
  QCOMPARE(used, expected == 0 ? second.size() : -5);
}

void TestClockOrbit::emptyGpsMessageStillCounts() {
  auto co = emptyClockOrbit();
  auto bias = emptyBias();
  int used = 0;
  // A message without satellites is valid: it sets the epoch and both flags and adds its epoch
  // time, while no satellite slot changes.
  const QByteArray bytes = Enc::clockOrbitFrame(4056, *sampleClockOrbit(false, 4321, {}));
  QCOMPARE(decode(co.get(), bias.get(), bytes, &used), 0);
  QCOMPARE(used, bytes.size());
  QCOMPARE(co->gpsEpochTime, 4321);
  QCOMPARE(co->gpsEpochTimeCount, 1);
  QCOMPARE(co->gpsEpochTimes[0], 4321);
  QCOMPARE(co->orbitDataSupplied, 1);
  QCOMPARE(co->clockDataSupplied, 1);
  QCOMPARE(co->numberOfGpsSat, 0);
  QCOMPARE(co->sat[0].id, 0);
}

void TestClockOrbit::epochTimeCountIsCapped() {
  // Empty GPS messages of one epoch pass the checks again and again; a
  // message refused by the supplied flags has added its epoch time already.
  auto co = emptyClockOrbit();
  auto bias = emptyBias();
  const QByteArray orbit = Enc::clockOrbitFrame(4050, *sampleClockOrbit(false, 77, {}));
  int used = 0;
  QCOMPARE(decode(co.get(), bias.get(), orbit, &used), 0);
  // The first message set the orbit flag, so each repeat is refused, but only after its epoch time
  // was added.
  for (int i = 0; i < 150; ++i) QCOMPARE(decode(co.get(), bias.get(), orbit, &used), -21);
  // 151 messages came in and the count stops at 100.
  QCOMPARE(co->gpsEpochTimeCount, 100);
  QCOMPARE(co->gpsEpochTimes[99], 77);
  // The entry behind the last counted one is written as well, so the array needs room for at least
  // 101.
  QCOMPARE(co->gpsEpochTimes[100], 77);
  QCOMPARE(co->numberOfGpsSat, 0);
}

void TestClockOrbit::refusedMessagesStoreNothing_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<int>("expected");

  // 25 GLONASS satellites: one more than the record holds.
  QList<int> many;
  for (int i = 1; i <= 25; ++i) many << i;
  auto glo = emptyClockOrbit();
  glo->glonassEpochTime = 100;
  glo->numberOfGlonassSat = 25;
  for (int i = 0; i < kClockOrbitGlonassSats; ++i) glo->sat[kClockOrbitGlonassOffset + i].id = i + 1;
  QTest::newRow("25 GLONASS orbit satellites") << Enc::clockOrbitFrame(4053, *glo) << -21;
  QTest::newRow("25 GLONASS combined satellites") << Enc::clockOrbitFrame(4057, *glo) << -21;
  // sampleBias() writes one slot for each id, so it gets 24 ids and the count is raised
  // afterwards.
  auto gloBias = sampleBias(true, 100, many.mid(0, 24), 1);
  gloBias->numberOfGlonassSat = 25;
  QTest::newRow("25 GLONASS bias satellites") << Enc::biasFrame(4055, *gloBias) << -21;

  // 11 code biases on the second satellite.
  auto eleven = sampleBias(false, 100, {3, 4}, 2);
  // The first satellite is in order and the excess comes with the second, so a decoder that stored
  // as it read would leave the first one behind.
  eleven->sat[1].numberOfCodeBiases = 11;
  QTest::newRow("11 GPS code biases") << Enc::biasFrame(4052, *eleven) << -21;
  auto glo11 = sampleBias(true, 100, {3}, 11);
  QTest::newRow("11 GLONASS code biases") << Enc::biasFrame(4055, *glo11) << -21;

  // Payload shorter than the blocks announced by the count.
  const QByteArray combined = Enc::clockOrbitPayload(4056, *sampleClockOrbit(false, 1000, {5, 7}));
  // The frame is built around the shortened payload, so its length and CRC are right and the
  // missing field is what gives -4.
  QTest::newRow("combined, one byte short") << Enc::frame(combined.left(combined.size() - 1)) << -4;
  QTest::newRow("combined, header only") << Enc::frame(combined.left(6)) << -4;
  // 24 bits hold the 12-bit type and just 12 of the 20 bits of the epoch time.
  QTest::newRow("header cut") << Enc::frame(combined.left(3)) << -4;
  // 16 bits are enough to recognise the type but leave no full field behind it.
  QTest::newRow("type only") << Enc::frame(combined.left(2)) << -4;
  const QByteArray biasPayload = Enc::biasPayload(4052, *sampleBias(false, 1000, {5, 7}, 3));
  QTest::newRow("bias, last value cut") << Enc::frame(biasPayload.left(biasPayload.size() - 2)) << -4;
  const QByteArray gloClock = Enc::clockOrbitPayload(4054, *sampleClockOrbit(true, 1000, {5, 7}));
  QTest::newRow("GLONASS clock, one byte short") << Enc::frame(gloClock.left(gloClock.size() - 1)) << -4;
}

void TestClockOrbit::refusedMessagesStoreNothing() {
  QFETCH(QByteArray, bytes);
  QFETCH(int, expected);
  auto co = emptyClockOrbit();
  auto bias = emptyBias();
  int used = -7;
  QCOMPARE(decode(co.get(), bias.get(), bytes, &used), expected);
  QCOMPARE(used, -7);
  auto zeroCo = emptyClockOrbit();
  auto zeroBias = emptyBias();
  // Comparing every byte also catches an epoch time, count or flag set before the refusal. This
  // holds for bad counts and short payloads; a message refused because its part was already
  // supplied does leave an epoch time, as epochTimeCountIsCapped() shows.
  QVERIFY(std::memcmp(co.get(), zeroCo.get(), sizeof(ClockOrbitRecord)) == 0);
  QVERIFY(std::memcmp(bias.get(), zeroBias.get(), sizeof(BiasRecord)) == 0);
}

void TestClockOrbit::nothingReadBehindThePayload() {
  // A short message followed by bytes that would complete its fields: the
  // fields must not be taken from the CRC or the next frame.
  const QByteArray payload = Enc::clockOrbitPayload(4051, *sampleClockOrbit(false, 1000, {5, 7}));
  // Four bytes are missing from the last satellite. The three CRC bytes and the frame behind would
  // fill the gap if reading went by the block and not by the payload length.
  const QByteArray cut = Enc::frame(payload.left(payload.size() - 4));
  const QByteArray next = gpsCombinedFrame(1000, {5, 7});
  QByteArray bytes = cut + next;
  auto co = emptyClockOrbit();
  auto bias = emptyBias();
  int used = 0;
  QCOMPARE(decode(co.get(), bias.get(), bytes, &used), -4);
  // The first satellite was complete, yet nothing of the message may be kept.
  QCOMPARE(co->numberOfGpsSat, 0);
  // Exactly the frame and nothing behind it: the checker must not need more.
  QByteArray exact(cut);
  // The size passed ends with the CRC, and the result must be the same -4, not an incomplete
  // frame.
  QCOMPARE(decodeClockOrbitBias(co.get(), bias.get(), exact.constData(), exact.size(), &used), -4);
}

void TestClockOrbit::trailingPayloadBitsIgnored() {
  QByteArray payload = Enc::clockOrbitPayload(4051, *sampleClockOrbit(false, 1000, {5}));
  // Added before framing, so length and CRC cover the extra bytes and they count as used.
  payload.append(QByteArray(5, '\xFF'));
  const QByteArray bytes = Enc::frame(payload);
  auto co = emptyClockOrbit();
  auto bias = emptyBias();
  int used = 0;
  QCOMPARE(decode(co.get(), bias.get(), bytes, &used), 0);
  QCOMPARE(used, bytes.size());
  // The last field ends before the added ones bits and must not take any of them in.
  QCOMPARE(co->sat[0].clock[0], 5.291);
}

// Runs the slots under a QCoreApplication, without a display. The class is defined in a source
// file, so its generated meta-object code has to be included below it.
QTEST_GUILESS_MAIN(TestClockOrbit)
#include "test_clockorbit.moc"
