/*
 * Feeds sequences of epochs to zeqLatencyStats and compares the report lines it returns. Each row
 * describes its input in a small text form, which epochs() turns into pairs of epoch and current
 * seconds of week. One stats object takes the pairs of a row in order and carries its counts from
 * one call to the next, so the position of an epoch matters as much as its value. A report comes
 * out when an epoch opens a new interval; that epoch already belongs to the next report.
 */
#include <QtTest>
#include <cmath>
#include <limits>

#include "core/zeqLatencyStats.h"

namespace {

// Epoch lists in a compact form, separated by blanks:
//   "a..b+L"  epochs a, a+1, ..., b seen L seconds late ("a..b:s+L" every s)
//   "e+L"     one epoch e (may be fractional) seen L seconds late
//   "e=c"     epoch e with the current seconds of week c
//   "nan", "huge"  epochs that are not usable times
QList<QPair<double, double>> epochs(const QString& spec) {
  QList<QPair<double, double>> out;
  for (const QString& item : spec.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    if (item == QLatin1String("nan")) {
      out << qMakePair(std::numeric_limits<double>::quiet_NaN(), 0.0);
      continue;
    }
    if (item == QLatin1String("huge")) {
      out << qMakePair(1e300, 0.0);
      continue;
    }
    const int eq = item.indexOf(QLatin1Char('='));
    if (eq > 0) {
      // Here the current seconds are given directly and not as a delay, which lets the two times
      // lie in different weeks.
      out << qMakePair(item.left(eq).toDouble(), item.mid(eq + 1).toDouble());
      continue;
    }
    // The search starts at 1 so that a sign in front of the epoch is not taken for the separator.
    // In "10+-0.1234" the delay keeps its own minus.
    const int plus = item.indexOf(QLatin1Char('+'), 1);
    const QString range = item.left(plus);
    const double late = item.mid(plus + 1).toDouble();
    const int dots = range.indexOf(QLatin1String(".."));
    if (dots < 0) {
      const double e = range.toDouble();
      out << qMakePair(e, e + late);
    } else {
      const QStringList bounds = range.mid(dots + 2).split(QLatin1Char(':'));
      const int step = bounds.size() > 1 ? bounds.at(1).toInt() : 1;
      // Both ends are included: "10..58:2" gives 25 epochs.
      for (int e = range.left(dots).toInt(); e <= bounds.at(0).toInt(); e += step) out << qMakePair(double(e), e + late);
    }
  }
  return out;
}

}  // namespace

class TestLatency : public QObject {
  Q_OBJECT
 private slots:
  void intervalFromPerfIntr_data();
  void intervalFromPerfIntr();
  void reports_data();
  void reports();
};

void TestLatency::intervalFromPerfIntr_data() {
  QTest::addColumn<QString>("perfIntr");
  QTest::addColumn<int>("interval");
  QTest::newRow("empty") << "" << 0;
  QTest::newRow("1 min") << "1 min" << 60;
  QTest::newRow("5 min") << "5 min" << 300;
  // "5 min" is also part of this text, so a search that tried it first would return 300.
  QTest::newRow("15 min contains 5 min") << "15 min" << 900;
  QTest::newRow("1 hour") << "1 hour" << 3600;
  QTest::newRow("6 hours") << "6 hours" << 21600;
  QTest::newRow("1 day") << "1 day" << 86400;
  // A text that matches none of the known intervals counts as one day.
  QTest::newRow("other text") << "2 hours" << 86400;
}

void TestLatency::intervalFromPerfIntr() {
  QFETCH(QString, perfIntr);
  QFETCH(int, interval);
  QCOMPARE(zeqLatencyStats::intervalFromPerfIntr(perfIntr), interval);
}

void TestLatency::reports_data() {
  QTest::addColumn<int>("kind");
  QTest::addColumn<int>("interval");
  QTest::addColumn<QString>("epochs");
  QTest::addColumn<QStringList>("lines");

  const int obs = zeqLatencyStats::Observations;
  const int corr = zeqLatencyStats::Corrections;
  // With a constant delay of 0.5 s these figures stay the same, so the rows using this prefix
  // differ only in epochs and gaps.
  const QString flat = QStringLiteral("S: Mean latency 0.5 sec, min 0.5, max 0.5, rms 0, ");

  // Reports fall at 60, 120 and 180, covering 10..59, 60..119 and 120..179. Gaps are judged by the
  // mean step of the period before; the first has 49 s for 50 epochs, less than a whole second,
  // and so gives no usable step for the second report.
  QTest::newRow("one a second: gaps from the third report on")
      << obs << 60 << "10..180+0.5"
      << QStringList{flat + "50 epochs", flat + "60 epochs", flat + "60 epochs, 0 gaps"};
  // Second 151 is missing from the third period, leaving 59 epochs. The jump from 180 to 185 skips
  // four seconds but is a single gap.
  QTest::newRow("each missing second is a gap")
      << obs << 60 << "10..150+0.5 152..180+0.5 185..240+0.5"
      << QStringList{flat + "50 epochs", flat + "60 epochs", flat + "59 epochs, 1 gaps", flat + "56 epochs, 1 gaps"};
  // The 30 gaps fit a mean step cut to whole seconds: 48 s over 25 epochs gives 1, so each step of
  // 2 exceeds the limit of 1.5. After that the mean is 2 and the limit 3, which the step from 178
  // to 181 only reaches.
  QTest::newRow("a gap is a step beyond one and a half mean steps")
      << obs << 60 << "10..58:2+0.5 60..178:2+0.5 181..239:2+0.5 240+0.5"
      << QStringList{flat + "25 epochs", flat + "30 epochs, 30 gaps", flat + "30 epochs, 0 gaps", flat + "30 epochs, 0 gaps"};
  QTest::newRow("corrections count the same way")
      << corr << 60 << "10..180+0.5"
      << QStringList{flat + "50 epochs", flat + "60 epochs", flat + "60 epochs, 0 gaps"};
  // The mean is 0.3333 / 2 = 0.16665, cut to 0.16. Each value is 0.29005 away from it, so the rms
  // is the spread about the mean, divided by the number of epochs.
  QTest::newRow("mean, min, max and rms truncated to hundredths")
      << obs << 60 << "10+0.4567 11+-0.1234 60+0"
      << QStringList{"S: Mean latency 0.16 sec, min -0.12, max 0.45, rms 0.29, 2 epochs"};
  QTest::newRow("a single epoch") << obs << 60 << "10+1.239 60+0"
                                  << QStringList{"S: Mean latency 1.23 sec, min 1.23, max 1.23, rms 0, 1 epochs"};
  // 10, 10.2 and 10.9 share the whole second 10, so the later two are dropped together with their
  // delays.
  QTest::newRow("an epoch counts once, with its first latency")
      << obs << 60 << "10+1 10.2+5 10.9+7 60+0"
      << QStringList{"S: Mean latency 1 sec, min 1, max 1, rms 0, 1 epochs"};
  // The step from 10 to 135 skips a whole interval and reports nothing, but the epoch at 10 is
  // kept: the report at 185 counts 10, 135 and 140.
  QTest::newRow("jumped intervals give no report")
      << obs << 60 << "10+2 135+2 140+2 185+2" << QStringList{"S: Mean latency 2 sec, min 2, max 2, rms 0, 3 epochs"};
  // The backward step from 604799 to 0 spoils the mean step of the period 0..59, so gaps appear
  // one report later than in an ordinary run.
  QTest::newRow("week end: no gap count until a sound mean step")
      << obs << 60 << "604790..604799+0 0..180+0"
      << QStringList{"S: Mean latency 0 sec, min 0, max 0, rms 0, 10 epochs",
                     "S: Mean latency 0 sec, min 0, max 0, rms 0, 60 epochs",
                     "S: Mean latency 0 sec, min 0, max 0, rms 0, 60 epochs",
                     "S: Mean latency 0 sec, min 0, max 0, rms 0, 60 epochs, 0 gaps"};
  // 20 - 604790 is almost a week negative; adding 604800 gives the true delay of 30 s.
  QTest::newRow("correction epoch at week end, current time in the new week")
      << corr << 60 << "604790=20 604795=25 0=30"
      << QStringList{"S: Mean latency 30 sec, min 30, max 30, rms 0, 2 epochs"};
  // The opposite case: 604799 - 5 is almost a week too long, and taking off 604800 leaves -6 s.
  QTest::newRow("correction epoch in the new week, current time before it")
      << corr << 60 << "5=604799 8=604802 60=61" << QStringList{"S: Mean latency -6 sec, min -6, max -6, rms 0, 2 epochs"};
  // Start values of min/max differ between the two kinds.
  QTest::newRow("observations: min starts at 600")
      << obs << 60 << "10+700 60+0" << QStringList{"S: Mean latency 700 sec, min 600, max 700, rms 0, 1 epochs"};
  QTest::newRow("corrections: min starts at 1000")
      << corr << 60 << "10+700 60+0" << QStringList{"S: Mean latency 700 sec, min 700, max 700, rms 0, 1 epochs"};
  QTest::newRow("corrections: max starts at -1000")
      << corr << 60 << "10+-700 60+0" << QStringList{"S: Mean latency -700 sec, min -700, max -700, rms 0, 1 epochs"};
  // The mean square less the squared mean can come out slightly negative for equal values, and its
  // square root would be NaN; 0 is expected.
  QTest::newRow("equal latencies whose spread rounds below zero")
      << obs << 60 << "100..102+0.2 120+0" << QStringList{"S: Mean latency 0.2 sec, min 0.2, max 0.2, rms 0, 3 epochs"};
  // -0.004 cut to hundredths is a negative zero, which must not print as "-0".
  QTest::newRow("small negative latency prints without sign")
      << obs << 60 << "10+-0.004 60+0" << QStringList{"S: Mean latency 0 sec, min 0, max 0, rms 0, 1 epochs"};
  QTest::newRow("report off") << obs << 0 << "10..300+0.5" << QStringList();
  QTest::newRow("unusable epoch times are ignored")
      << obs << 60 << "nan huge 10+1 60+0" << QStringList{"S: Mean latency 1 sec, min 1, max 1, rms 0, 1 epochs"};
  // The epoch at -5 still counts as a sample, hence 2 epochs; only the step from -5 to 10 triggers
  // nothing.
  QTest::newRow("negative first epoch starts no report")
      << obs << 60 << "-5+1 10+1 60+0" << QStringList{"S: Mean latency 1 sec, min 1, max 1, rms 0, 2 epochs"};
}

void TestLatency::reports() {
  QFETCH(int, kind);
  QFETCH(int, interval);
  QFETCH(QString, epochs);
  QFETCH(QStringList, lines);

  zeqLatencyStats stats(static_cast<zeqLatencyStats::Kind>(kind), "S", interval);
  QStringList got;
  // The fetched variable epochs hides the function of the same name, so the call needs the leading
  // ::.
  for (const auto& e : ::epochs(epochs)) {
    const QByteArray line = stats.addEpoch(e.first, e.second);
    // An empty return means that no report is due. The list keeps the order, so a missing, extra
    // or early report fails the comparison.
    if (!line.isEmpty()) got << QString::fromLatin1(line);
  }
  QCOMPARE(got, lines);
}

QTEST_GUILESS_MAIN(TestLatency)
#include "test_latency.moc"
