/*
 * Checks how zeqEpochSync gathers observations of several stations into whole seconds and when it
 * hands them on. Observations go in through add, and the callback set up in makeSync records each
 * written epoch in a list that the tests then read. A second is written once a newer observation
 * lies far enough ahead, and what arrives for it afterwards is refused. The last tests check the
 * text line made from one observation, which needs no synchronizer.
 */
#include <QRandomGenerator>
#include <QtTest>

#include "core/cFormat.h"
#include "core/t_obs.h"
#include "app/zeqAsciiRecord.h"
#include "app/zeqEpochSync.h"
#include "support/RandomObservations.h"

namespace {
t_obs makeObs(const char* station, int prn, double seconds, int week = 1508) {
  t_obs obs;
  obs.setStationId(station);
  obs.obsData.satNum = prn;
  obs.obsData.GPSWeek = week;
  obs.obsData.GPSWeeks = seconds;
  return obs;
}

struct Written {
  qint64 second;
  QStringList labels;  // station:prn in write order
  // Shows whether the vector was reused: a capacity far above the number of labels comes from an
  // earlier, larger epoch.
  std::size_t room;    // the epoch vector's capacity
};
}  // namespace

class TestEpochSync : public QObject {
  Q_OBJECT
  QList<Written> written;
  // The callback appends to the member list, so two synchronizers in one test would share it.
  zeqEpochSync makeSync(int wait, int sampling = 0) {
    zeqEpochSync sync([this](qint64 second, const std::vector<t_obs>& epoch) {
      Written w{second, {}, epoch.capacity()};
      for (const t_obs& o : epoch) w.labels << QStringLiteral("%1:%2").arg(o.obsData.StatID).arg(o.obsData.satNum);
      written << w;
    });
    sync.setWaitSeconds(wait);
    sync.setSamplingInterval(sampling);
    return sync;
  }
  // Counts seconds from the start of GPS week 0, rounded to the nearest: 1508 * 604800 + 122400 =
  // 912160800. The seconds must belong to week 1508, the default of makeObs.
  static qint64 key(double seconds) { return 1508LL * 604800 + qint64(std::floor(seconds + 0.5)); }

 private slots:
  // Qt Test calls this before every test function, so no epoch is carried over.
  void init() { written.clear(); }

  void epochsWaitForNewerObservations() {
    zeqEpochSync sync = makeSync(5);
    const double t = 122400;
    QVERIFY(sync.add(makeObs("A", 1, t)));
    // The first observation sets the start: the second just before it counts as written.
    QCOMPARE(sync.lastWrittenSecond(), key(t) - 1);
    for (int i = 1; i <= 4; ++i) QVERIFY(sync.add(makeObs("A", 1, t + i)));
    QVERIFY(written.isEmpty());
    // key = lastWritten + waitSeconds: still only buffered (strict test).
    QVERIFY(sync.add(makeObs("A", 2, t + 4)));
    QVERIFY(written.isEmpty());
    // t + 7 releases everything up to t + 7 - 5 = t + 2, which makes three epochs; t + 3 and t + 4
    // stay buffered.
    QVERIFY(sync.add(makeObs("A", 1, t + 7)));
    QCOMPARE(written.size(), 3);
    QCOMPARE(written[0].second, key(t));
    QCOMPARE(written[2].second, key(t + 2));
    QCOMPARE(sync.lastWrittenSecond(), key(t + 2));
  }

  void oneSecondIsOneEpochNewestFirst() {
    zeqEpochSync sync = makeSync(1);
    sync.add(makeObs("A", 1, 100));
    sync.add(makeObs("B", 2, 100.2));
    // 99.6 rounds to 100 like the two before it. It is not late, because rounding comes before the
    // comparison.
    sync.add(makeObs("C", 3, 99.6));
    sync.add(makeObs("A", 1, 102));
    QCOMPARE(written.size(), 1);
    QCOMPARE(written[0].labels, (QStringList{"C:3", "B:2", "A:1"}));
  }

  void lateObservationIsDiscarded() {
    zeqEpochSync sync = makeSync(1);
    sync.add(makeObs("A", 1, 100));
    sync.add(makeObs("A", 1, 105));
    QCOMPARE(sync.lastWrittenSecond(), key(104));
    QVERIFY(!sync.add(makeObs("B", 1, 103)));
    // Refused although nothing was ever buffered for 104: the limit moves with the newest
    // observation, here to 105 - 1.
    QVERIFY(!sync.add(makeObs("B", 1, 104)));
    // Rounds to 105, the first second still open.
    QVERIFY(sync.add(makeObs("B", 1, 104.6)));
  }

  void roundingOfHalfSeconds() {
    QCOMPARE(zeqEpochSync::secondOf(makeObs("A", 1, 122399.5)), key(122400));
    QCOMPARE(zeqEpochSync::secondOf(makeObs("A", 1, 122399.4999)), key(122399));
  }

  void samplingKeepsMultiplesOnly() {
    zeqEpochSync sync = makeSync(1, 30);
    // With a wait of 1, second 61 releases up to 60, so the last multiple of 30 is written too.
    for (int s = 0; s <= 61; ++s) sync.add(makeObs("A", 1, 122400 + s));
    QCOMPARE(written.size(), 3);  // 122400, 122430, 122460
    for (const Written& w : written) QCOMPARE(w.second % 30, 0);
  }

  void farAheadObservationDoesNotWalkEmptySeconds() {
    zeqEpochSync sync = makeSync(5);
    sync.add(makeObs("A", 1, 100));
    sync.add(makeObs("A", 1, 100, 900000));  // a week number far in the future
    // Only second 100 had content. A loop over each second up to week 900000 would take hundreds
    // of billions of turns.
    QCOMPARE(written.size(), 1);
    QCOMPARE(sync.bufferedSeconds(), 1);
  }

  // A new second takes the room of one already written: the main thread
  // grows no vector of thousands of observations every second.
  void newSecondsTakeTheRoomOfWrittenOnes() {
    zeqEpochSync sync = makeSync(1);
    const double t = 122400;
    for (int prn = 1; prn <= 50; ++prn) QVERIFY(sync.add(makeObs("A", prn, t)));
    for (int i = 1; i <= 3; ++i) QVERIFY(sync.add(makeObs("A", 1, t + i)));
    QCOMPARE(written.size(), 3);
    QCOMPARE(written[0].labels.size(), 50);
    QCOMPARE(written[2].labels.size(), 1);
    // Looks at t + 2 because its buffer is created after the 50 observations of t were written;
    // that of t + 1 may be created before.
    QVERIFY(written[2].room >= 50);
  }

  void flushAllWritesWhatIsBuffered() {
    zeqEpochSync sync = makeSync(5);
    sync.add(makeObs("A", 1, 100));
    sync.add(makeObs("A", 1, 101));
    sync.flushAll();
    QCOMPARE(written.size(), 2);
    QCOMPARE(sync.bufferedSeconds(), 0);
    // After the flush the seconds count as written, so a further observation for 101 is late.
    QVERIFY(!sync.add(makeObs("A", 1, 101)));
  }

  void asciiRecordLine() {
    t_obs obs;
    obs.setStationId("ABCD0");
    obs.obsData.satNum = 5;
    obs.obsData.GPSWeek = 1508;
    obs.obsData.GPSWeeks = 122400.0;
    obs.obsData.C1 = 20000000.123;
    obs.obsData.SNR1 = 7;
    QByteArray expected = "ABCD0 G05 1508 122400.0000000   20000000.123";
    // Only C1 is set; the other seven values still take their full column of a blank and 14
    // characters.
    for (int i = 0; i < 7; ++i) expected += "          0.000";
    expected += " 7 0";
    QCOMPARE(asciiObservationLine(obs.obsData), expected);
  }

  void asciiLinesAsPrintf() {
    // The fixed seed gives the same observations in each run, so a failure can be repeated.
    QRandomGenerator random(1508);
    for (int i = 0; i < 20000; ++i) {
      const t_obsInternal o = randomobs::observation(random);
      // Formatting through cFormat is the reference: the line must match it byte for byte, widths
      // and rounding included.
      QByteArray expected = cFormat("%s %c%02d %4d %14.7f", o.StatID, o.satSys, o.satNum,
                                    o.GPSWeek, o.GPSWeeks);
      for (double v : {o.C1, o.C2, o.P1, o.P2, o.L1, o.L2, o.S1, o.S2}) expected += cFormat(" %14.3f", v);
      expected += cFormat(" %d %d", o.SNR1, o.SNR2);
      QCOMPARE(asciiObservationLine(o), expected);
    }
  }
};

QTEST_GUILESS_MAIN(TestEpochSync)
#include "test_epochsync.moc"
