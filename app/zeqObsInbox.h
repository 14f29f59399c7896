#ifndef ZEQ_OBSINBOX_H
#define ZEQ_OBSINBOX_H

#include <QMutex>
#include <functional>
#include <vector>

#include "core/zeqObsBatch.h"

// Where stream threads leave their batches for the main thread: one lock per
// batch, and one wake-up for all the batches that arrive until the main
// thread finds it empty. A thread that took something takes again a moment
// later, so that a burst of thousands of streams wakes it a few times, not
// once per batch, and it sleeps between the takes. After close() it takes
// nothing any more: later batches (of streams that outlive their caster) are
// dropped at once.
class zeqObsInbox {
 public:
  // wake runs in the posting thread, under the inbox's lock, when the first
  // batch arrives after a take() that found nothing (or after the start).
  explicit zeqObsInbox(std::function<void()> wake);
  ~zeqObsInbox();
  zeqObsInbox(const zeqObsInbox&) = delete;
  zeqObsInbox& operator=(const zeqObsInbox&) = delete;

  // Any thread. Takes the batch and leaves in batch.observations the room
  // of one given back (empty), or nothing.
  void post(zeqObsBatch& batch);
  // Everything posted so far, oldest first. When it is not empty, no wake
  // comes for later batches: the caller takes again.
  std::vector<zeqObsBatch> take();
  // Batches taken and done with: their room goes to the next posts, so a
  // pass allocates nothing and no thread frees another's memory.
  void giveBack(std::vector<zeqObsBatch>&& done);
  // Drops what is held; later batches are dropped as they come.
  void close();

 private:
  QMutex mutex;
  std::vector<zeqObsBatch> batches;
  // Room of batches given back, for the next posts (bounded).
  std::vector<std::vector<t_obs>> room;
  std::function<void()> wake;
  bool wakePending = false;
  bool closed = false;
};

#endif
