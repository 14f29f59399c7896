#include "core/zeqSettingsGeneration.h"

#include <atomic>

namespace {
// Starts above the 0 that marks "never read" in the caches.
std::atomic<int> generation{1};
}  // namespace

int zeqSettingsGeneration::current() { return generation.load(std::memory_order_acquire); }

void zeqSettingsGeneration::advance() { generation.fetch_add(1, std::memory_order_acq_rel); }
