#include "app/zeqObsInbox.h"

#include <utility>

zeqObsInbox::zeqObsInbox(std::function<void()> wake_) : wake(std::move(wake_)) {}

zeqObsInbox::~zeqObsInbox() { close(); }

namespace {
// Room kept for posts: an epoch's batches of a thousand streams, a few MB.
const std::size_t kMostRoom = 1024;
}  // namespace

void zeqObsInbox::post(zeqObsBatch& batch) {
  QMutexLocker locker(&mutex);
  if (closed) {
    batch.observations.clear();
    return;
  }
  batches.push_back(std::move(batch));
  batch.observations.clear();
  if (!room.empty()) {
    batch.observations = std::move(room.back());
    room.pop_back();
  }
  if (!wakePending) {
    wakePending = true;
    if (wake) wake();
  }
}

void zeqObsInbox::giveBack(std::vector<zeqObsBatch>&& done) {
  // What is not kept is freed outside the lock.
  std::vector<zeqObsBatch> batchesDone = std::move(done);
  QMutexLocker locker(&mutex);
  for (zeqObsBatch& b : batchesDone) {
    if (closed || room.size() >= kMostRoom) break;
    if (b.observations.capacity() == 0) continue;
    b.observations.clear();
    room.push_back(std::move(b.observations));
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
  std::vector<std::vector<t_obs>> leftRoom;
  QMutexLocker locker(&mutex);
  closed = true;
  wake = nullptr;
  left.swap(batches);
  leftRoom.swap(room);
}
