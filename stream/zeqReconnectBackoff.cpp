/*
 * Keeps the current wait of a stream, which attemptFailed lengthens through nextDelay and reset
 * shortens again.
 */
#include "stream/zeqReconnectBackoff.h"

#include <QRandomGenerator>
#include <algorithm>
#include <utility>

namespace {
const int kLongestDoubledDelay = 256;
const int kLargestAddition = 5;
}  // namespace

zeqReconnectBackoff::zeqReconnectBackoff(Random random_) : random(std::move(random_)) {
  // bounded excludes its upper end, hence the + 1 to make 5 possible.
  if (!random) random = [] { return static_cast<int>(QRandomGenerator::global()->bounded(kLargestAddition + 1)); };
}

int zeqReconnectBackoff::nextDelay(int delaySeconds, int randomAddition) {
  // Comparing with half the limit avoids overflow in the doubling: 128 gives 256, and so does 129.
  // The addition comes on top, so a wait can reach 261 s.
  const int doubled = delaySeconds > kLongestDoubledDelay / 2 ? kLongestDoubledDelay : delaySeconds * 2;
  return doubled + std::clamp(randomAddition, 0, kLargestAddition);
}

void zeqReconnectBackoff::attemptFailed() { delay = nextDelay(delay, random()); }

void zeqReconnectBackoff::reset() { delay = 1; }
