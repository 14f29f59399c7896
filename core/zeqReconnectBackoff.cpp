/*
 * Spaces out reconnect attempts. Each failure doubles the delay in seconds, up to a cap, and adds
 * a small random part; reset returns it to one second. The wait sleeps in slices, so an
 * interruption request ends it early with false.
 */
#include "core/zeqReconnectBackoff.h"

#include <QDeadlineTimer>
#include <QRandomGenerator>
#include <QThread>
#include <algorithm>
#include <utility>

namespace {
const int kLongestDoubledDelay = 256;
const int kLargestAddition = 5;
const int kSliceMs = 100;
}  // namespace

zeqReconnectBackoff::zeqReconnectBackoff(Random random_) : random(std::move(random_)) {
  if (!random) random = [] { return static_cast<int>(QRandomGenerator::global()->bounded(kLargestAddition + 1)); };
}

int zeqReconnectBackoff::nextDelay(int delaySeconds, int randomAddition) {
  // Compared before doubling, so a large delay cannot overflow: 128 and 129 both give 256, and the
  // addition makes 261 the longest.
  const int doubled = delaySeconds > kLongestDoubledDelay / 2 ? kLongestDoubledDelay : delaySeconds * 2;
  return doubled + std::clamp(randomAddition, 0, kLargestAddition);
}

void zeqReconnectBackoff::attemptFailed() { delay = nextDelay(delay, random()); }

void zeqReconnectBackoff::reset() { delay = 1; }

bool zeqReconnectBackoff::waitBeforeAttempt() const { return interruptibleWait(delay * 1000); }

bool zeqReconnectBackoff::interruptibleWait(int milliseconds) {
  QThread* self = QThread::currentThread();
  QDeadlineTimer deadline(milliseconds);
  while (!self->isInterruptionRequested()) {
    const qint64 left = deadline.remainingTime();
    if (left <= 0) return true;
    QThread::msleep(static_cast<unsigned long>(std::min<qint64>(left, kSliceMs)));
  }
  return false;
}
