/*
 * Feeds made-up lines to zeqCorrectionBuffer and checks when each comes out again. An add passes a
 * line, a station, an epoch second and a wait time, and its outcome holds the lines now due or
 * says that the line came too late. The table rows run their steps on one buffer, so each result
 * depends on the steps before it. The other tests cover a huge jump in time, the limits on age and
 * size, and emptying the buffer at the end.
 */
#include <QtTest>

#include "app/zeqCorrectionBuffer.h"

namespace {
// One step: a line arrives; what is sent, or the overage when dropped.
struct Step {
  QString line;
  long second;
  // Goes in with each line; it is not set once for the buffer.
  int wait;
  QStringList sent;  // "line staID" without the line feed
  long overaged;     // -1: not dropped
};
}  // namespace
// Must stand outside the unnamed namespace, because the macro specialises a Qt template in the
// global one.
Q_DECLARE_METATYPE(QList<Step>)

class TestCorrectionBuffer : public QObject {
  Q_OBJECT
 private slots:
  void release_data();
  void release();
  void farAheadLineReleasesOnlyWhatIsBuffered();
  void stuckEpochIsReleasedByTime();
  void stuckEpochIsReleasedBySize();
  void releaseAllAtTheEnd();
};

void TestCorrectionBuffer::release_data() {
  QTest::addColumn<QList<Step>>("steps");
  // With wait 5, second 105 makes everything up to 105 - 5 = 100 due, and 108 everything up to
  // 103. The overage counts from the newest second seen, not from the last one released: 108 - 101
  // = 7 and 108 - 103 = 5.
  QTest::newRow("wait 5: 100..104 held, 105 sends 100, 108 sends 101..103, late ones dropped")
      << QList<Step>{{"a", 100, 5, {}, -1},
                     {"b", 101, 5, {}, -1},
                     {"c", 102, 5, {}, -1},
                     {"d", 103, 5, {}, -1},
                     {"e", 104, 5, {}, -1},
                     {"f", 105, 5, {"a S"}, -1},
                     {"g", 108, 5, {"b S", "c S", "d S"}, -1},
                     {"late", 101, 5, {}, 7},
                     {"equal", 103, 5, {}, 5},
                     {"h", 109, 5, {"e S"}, -1}};
  // Within one second the line that arrived last is sent first.
  QTest::newRow("one second newest first")
      << QList<Step>{{"A", 100, 2, {}, -1},
                     {"B", 100, 2, {}, -1},
                     {"C", 100, 2, {}, -1},
                     {"D", 102, 2, {"C S", "B S", "A S"}, -1}};
  QTest::newRow("first line always buffered, even far in the past")
      << QList<Step>{{"x", 5, 3, {}, -1}, {"y", 8, 3, {"x S"}, -1}};
  // Taken as 1, the wait holds second 101 until 102 arrives, so b and c go out together. Second
  // 100 is then 102 - 100 = 2 late.
  QTest::newRow("wait 0 behaves as 1")
      << QList<Step>{{"a", 100, 0, {}, -1},
                     {"b", 101, 0, {"a S"}, -1},
                     {"c", 101, 0, {}, -1},
                     {"d", 102, 0, {"c S", "b S"}, -1},
                     {"e", 100, 0, {}, 2}};
  // The jump leaves 999995 as the last second released, so 999996 is still in time while 103 is
  // 1000000 - 103 = 999897 late.
  QTest::newRow("far-ahead line sends everything, then earlier ones are overaged")
      << QList<Step>{{"a", 100, 5, {}, -1},
                     {"b", 102, 5, {}, -1},
                     {"far", 1000000, 5, {"a S", "b S"}, -1},
                     {"c", 103, 5, {}, 999897},
                     {"d", 999996, 5, {}, -1},
                     {"e", 1000001, 5, {"d S"}, -1}};
}

void TestCorrectionBuffer::release() {
  QFETCH(QList<Step>, steps);
  zeqCorrectionBuffer buffer;
  for (const Step& step : steps) {
    const zeqCorrectionBuffer::Outcome out =
        buffer.add(step.line, QStringLiteral("S"), step.second, step.wait);
    QList<QByteArray> expected;
    for (const QString& s : step.sent) expected << s.toLatin1() + '\n';
    QCOMPARE(out.due, expected);
    QCOMPARE(out.dropped, step.overaged >= 0);
    if (out.dropped) QCOMPARE(out.overagedBy, step.overaged);
  }
}

void TestCorrectionBuffer::farAheadLineReleasesOnlyWhatIsBuffered() {
  // A second count near the top of the range must not walk every second in
  // between (that would never end).
  zeqCorrectionBuffer buffer;
  buffer.add(QStringLiteral("a"), QStringLiteral("S1"), 1000, 1);
  const long far = std::numeric_limits<long>::max() / 2;
  const zeqCorrectionBuffer::Outcome out =
      buffer.add(QStringLiteral("b"), QStringLiteral("S2"), far, 1);
  QCOMPARE(out.due, QList<QByteArray>{"a S1\n"});
  QCOMPARE(buffer.lastDump(), far - 1);
  // Just b is left; the empty seconds in between take no entry.
  QCOMPARE(buffer.bufferedSeconds(), 1);
}

void TestCorrectionBuffer::stuckEpochIsReleasedByTime() {
  // A stream whose epoch never advances: no newer line ever releases it.
  zeqCorrectionBuffer buffer(1 << 20, 60000);
  for (int i = 0; i < 60; ++i) {
    // The last argument is the clock in milliseconds. It reaches 59000 here, within the limit of
    // 60000.
    const auto out = buffer.add(QStringLiteral("x"), QStringLiteral("S"), 500, 5, qint64(i) * 1000);
    QVERIFY(out.due.isEmpty());
  }
  // At 60001 ms the first line is over the age limit, and the new line leaves together with the 60
  // held ones.
  const auto out = buffer.add(QStringLiteral("y"), QStringLiteral("S"), 500, 5, 60001);
  QCOMPARE(out.due.size(), 61);
  QVERIFY(out.bounded);
  QCOMPARE(out.due.first(), QByteArray("y S\n"));
  QCOMPARE(buffer.bufferedSeconds(), 0);
  QCOMPARE(buffer.bufferedBytes(), 0);
  // The same epoch once more is late now.
  const auto late = buffer.add(QStringLiteral("z"), QStringLiteral("S"), 500, 5, 60002);
  QVERIFY(late.dropped);
}

void TestCorrectionBuffer::stuckEpochIsReleasedBySize() {
  zeqCorrectionBuffer buffer(1000, 3600 * 1000);
  const QString line(95, QLatin1Char('c'));  // "line S\n" is 98 bytes
  int released = 0, dropped = 0;
  bool bounded = false;
  for (int i = 0; i < 100; ++i) {
    // Ten lines make 980 bytes and fit, an eleventh would make 1078. Seconds 700 and 701 are too
    // close for a wait of 5 to release either, and the clock stands at 0, so only the size limit
    // can act.
    const auto out = buffer.add(line, QStringLiteral("S"), 700 + (i < 50 ? 0 : 1), 5, 0);
    released += out.due.size();
    dropped += out.dropped ? 1 : 0;
    bounded = bounded || out.bounded;
    QVERIFY(buffer.bufferedBytes() <= 1000);
  }
  QVERIFY(bounded);
  // Every line is sent, said to be late, or still held.
  QCOMPARE(released + dropped + int(buffer.bufferedBytes() / 98), 100);
  // Both seconds have to go out with about ten lines each; once 700 is released, its remaining
  // lines count as dropped.
  QVERIFY(released >= 20);
}

void TestCorrectionBuffer::releaseAllAtTheEnd() {
  zeqCorrectionBuffer buffer;
  buffer.add(QStringLiteral("a"), QStringLiteral("S"), 100, 5);
  buffer.add(QStringLiteral("b"), QStringLiteral("S"), 101, 5);
  buffer.add(QStringLiteral("c"), QStringLiteral("S"), 101, 5);
  // Oldest second first, but newest line first within a second, as add releases them.
  QCOMPARE(buffer.releaseAll(), (QList<QByteArray>{"a S\n", "c S\n", "b S\n"}));
  QCOMPARE(buffer.bufferedSeconds(), 0);
}

QTEST_GUILESS_MAIN(TestCorrectionBuffer)
#include "test_correctionBuffer.moc"
