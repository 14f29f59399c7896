/*
 * Folds the latency of each counted epoch into running sums and turns them into a report line when
 * an epoch opens a new interval. addEpoch drives this: it calls report, then reset, and only then
 * counts the new epoch, which so belongs to the new interval. The step figure that reset derives
 * from the old interval is the measure for gaps in the next one.
 */
#include "core/zeqLatencyStats.h"

#include <cmath>

#include "core/cFormat.h"
#include "core/gnssConstants.h"
#include "core/zeqIntervalText.h"

namespace {
// Far beyond any time of week; keeps the whole-second conversion defined.
const double kLargestEpoch = 1e12;
}  // namespace

// minLatency and maxLatency copy initialMin and initialMax, which must therefore stay declared
// before them.
zeqLatencyStats::zeqLatencyStats(Kind kind_, const QByteArray& staID_, int intervalSeconds_)
    : kind(kind_),
      staID(staID_),
      intervalSeconds(intervalSeconds_),
      initialMin(kind_ == Observations ? 600.0 : 1000.0),
      initialMax(kind_ == Observations ? -600.0 : -1000.0),
      minLatency(initialMin),
      maxLatency(initialMax) {}

int zeqLatencyStats::intervalFromPerfIntr(const QString& perfIntr) {
  if (perfIntr.isEmpty()) return 0;
  // The texts of the choice box; anything else reports daily.
  const zeqIntervalText t = zeqIntervalText::parse(perfIntr);
  using T = zeqIntervalText;
  // Number and unit must both match: "60 min" is not taken as "1 hour" and reports daily.
  const bool listed = t.is(1, T::Minutes) || t.is(5, T::Minutes) || t.is(15, T::Minutes) ||
                      t.is(1, T::Hours) || t.is(6, T::Hours) || t.is(1, T::Days);
  return listed ? static_cast<int>(t.seconds()) : static_cast<int>(kSecondsPerDay);
}

QByteArray zeqLatencyStats::addEpoch(double epochSeconds, double current) {
  if (intervalSeconds <= 0) return QByteArray();
  if (!std::isfinite(epochSeconds) || std::fabs(epochSeconds) > kLargestEpoch || !std::isfinite(current))
    return QByteArray();

  const double week = kSecondsPerWeek;
  // Epoch 604790 with current time 10 lies across the week's end: current becomes 604810 and the
  // latency 20 s.
  if (kind == Corrections && std::fabs(current - epochSeconds) > week / 2)
    current += current > epochSeconds ? -week : week;

  const long long second = static_cast<long long>(epochSeconds);  // toward zero
  if (second == lastEpochSecond) return QByteArray();

  QByteArray line;
  // The remainder drops at a boundary: with 60 s, going from 119 to 120 takes it from 59 to 0.
  if (second % intervalSeconds < lastEpochSecond % intervalSeconds) {
    if (epochCount >= 1) line = report();
    reset();
  }

  if (haveLastEpoch) {
    const long long step = second - lastEpochSecond;
    stepSum += step;
    // One long step counts as one gap, however many epochs it spans.
    if (meanStep > 0 && step > 1.5 * meanStep) ++gapCount;
  }
  const double latency = current - epochSeconds;
  latencySum += latency;
  latencySquareSum += latency * latency;
  if (latency < minLatency) minLatency = latency;
  if (latency >= maxLatency) maxLatency = latency;
  ++epochCount;
  haveLastEpoch = true;
  lastEpochSecond = second;
  return line;
}

// meanStep must be derived before the sums are cleared. The last epoch is kept, so the next step
// is measured across the boundary.
void zeqLatencyStats::reset() {
  latencySum = 0;
  latencySquareSum = 0;
  // An interval without epochs gives no mean step, hence no gap counting.
  meanStep = epochCount > 0 ? static_cast<double>(stepSum / epochCount) : 0.0;
  stepSum = 0;
  gapCount = 0;
  epochCount = 0;
  minLatency = initialMin;
  maxLatency = initialMax;
}

// Cuts toward zero to two decimals instead of rounding: 1.239 becomes "1.23".
QByteArray zeqLatencyStats::number(double value) {
  double hundredths = std::trunc(value * 100.0);
  if (hundredths == 0) hundredths = 0;  // no "-0"
  return cFormat("%g", hundredths / 100.0);
}

// Divides by epochCount, so addEpoch calls it only when at least one epoch was counted.
QByteArray zeqLatencyStats::report() const {
  const double n = epochCount;
  const double mean = latencySum / n;
  // Rounding can leave the spread of equal latencies a hair below zero.
  double variance = (latencySquareSum - latencySum * latencySum / n) / n;
  if (!(variance > 0)) variance = 0;
  const double rms = std::sqrt(variance);
  QByteArray line = staID + ": Mean latency " + number(mean) + " sec, min " + number(minLatency) + ", max " +
                    number(maxLatency) + ", rms " + number(rms) + ", " + QByteArray::number(epochCount) +
                    " epochs";
  if (meanStep > 0) line += ", " + QByteArray::number(gapCount) + " gaps";
  return line;
}
