#include "app/zeqObsInbox.h"

#include <utility>

zeqObsInbox::zeqObsInbox(std::function<void()> wake_) : wake(std::move(wake_)) {}

zeqObsInbox::~zeqObsInbox() { close(); }

void zeqObsInbox::post(zeqObsBatch&& batch) {
  QMutexLocker locker(&mutex);
  if (closed) return;
  batches.push_back(std::move(batch));
  if (!wakePending) {
    wakePending = true;
    if (wake) wake();
  }
}

std::vector<zeqObsBatch> zeqObsInbox::take() {
  QMutexLocker locker(&mutex);
  std::vector<zeqObsBatch> out;
  out.swap(batches);
  wakePending = !out.empty();
  return out;
}

void zeqObsInbox::close() {
  // Freed outside the lock.
  std::vector<zeqObsBatch> left;
  QMutexLocker locker(&mutex);
  closed = true;
  wake = nullptr;
  left.swap(batches);
}
