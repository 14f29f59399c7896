/*
 * Hands epochs to one writer thread through a bounded queue. write copies an epoch into waiting,
 * run formats it without the lock and writes it as one block, and the emptied vector returns
 * through spare so that its capacity is reused. The mutex guards waiting, spare and finishing; one
 * condition variable serves both directions.
 */
#include "app/zeqAsciiWriter.h"

#include <pthread.h>

#include "app/zeqAsciiRecord.h"
#include "core/zeqOutputFile.h"

namespace {
// Epochs that may wait for the file before the giver waits.
const std::size_t kMostWaiting = 4;
}  // namespace

zeqAsciiWriter::zeqAsciiWriter(std::unique_ptr<zeqOutputFile> file_)
    : file(std::move(file_)), open(file && file->isOpen()) {
  if (open) thread = std::thread([this] { run(); });
}

zeqAsciiWriter::~zeqAsciiWriter() {
  if (thread.joinable()) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      finishing = true;
    }
    changed.notify_all();
    thread.join();
  }
  // Closed only after the join, as run uses the file without the lock.
  file.reset();
}

void zeqAsciiWriter::write(const std::vector<t_obs>& epoch) {
  if (!open || epoch.empty()) return;
  std::unique_lock<std::mutex> lock(mutex);
  // With four epochs queued and a fifth being written, the caller blocks here until run takes the
  // next one.
  changed.wait(lock, [this] { return waiting.size() < kMostWaiting; });
  std::vector<t_obs> copy;
  if (!spare.empty()) {
    copy = std::move(spare.back());
    spare.pop_back();
  }
  copy.assign(epoch.begin(), epoch.end());
  waiting.push_back(std::move(copy));
  lock.unlock();
  changed.notify_all();
}

void zeqAsciiWriter::run() {
  pthread_setname_np(pthread_self(), "zeqAsciiWriter");
  std::unique_lock<std::mutex> lock(mutex);
  for (;;) {
    changed.wait(lock, [this] { return finishing || !waiting.empty(); });
    if (waiting.empty()) return;  // finishing, and everything written
    std::vector<t_obs> epoch = std::move(waiting.front());
    waiting.pop_front();
    lock.unlock();
    changed.notify_all();

    text.clear();
    text.append(kBegEpoch);
    text.append('\n');
    zeqAsciiTimeField time;
    for (const t_obs& o : epoch) {
      appendAsciiObservationLine(text, o.obsData, &time);
      text.append('\n');
    }
    text.append(kEndEpoch);
    text.append('\n');
    file->write(text.constData(), text.size());

    epoch.clear();
    lock.lock();
    spare.push_back(std::move(epoch));
  }
}
