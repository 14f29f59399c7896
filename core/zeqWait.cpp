#include "core/zeqWait.h"

#include <QAbstractSocket>
#include <QDeadlineTimer>
#include <QHash>
#include <QMutex>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
class ThreadWake;

// The wake-up of every thread that has waited here.
struct WakeRegistry {
  QMutex mutex;
  QHash<QThread*, ThreadWake*> wakes;
  // Waits the watchdog is to end: while none are, it looks at nobody.
  std::atomic<int> watched{0};
};
// Never destroyed: a thread's last clean-up may run while the process exits.
WakeRegistry& registry() {
  static WakeRegistry* r = new WakeRegistry;
  return *r;
}

// One eventfd per waiting thread, made at its first wait and closed when the
// thread ends. When the host has no descriptor left it is tried again at the
// next wait; meanwhile waits look for a stop request in short slices.
class ThreadWake {
 public:
  ThreadWake() : thread(QThread::currentThread()) { open(); }
  ~ThreadWake() {
    if (fd < 0) return;
    {
      QMutexLocker locker(&registry().mutex);
      registry().wakes.remove(thread);
    }
    ::close(fd);
  }
  int descriptor() {
    if (fd < 0) open();
    return fd;
  }
  // Registry's lock held.
  int registeredDescriptor() const { return fd; }
  void drain() const {
    eventfd_t value;
    while (::eventfd_read(fd, &value) == 0) {
    }
  }
  // When the watchdog wakes the thread's wait (steady clock, ns; 0: none).
  std::atomic<qint64> wakeAt{0};
  // The socket the thread blocks on in a read of its own (-1: none); the
  // registry's lock guards it, so a stop never shuts down a descriptor that
  // was closed and given to another connection meanwhile.
  int blockedOn = -1;

 private:
  void open() {
    fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (fd < 0) return;
    QMutexLocker locker(&registry().mutex);
    registry().wakes.insert(thread, this);
  }
  int fd = -1;
  QThread* const thread;
};

ThreadWake& wake() {
  thread_local ThreadWake w;
  return w;
}

// Wakes thread's current wait (if it has one); for a stop, also a blocking
// read, which then returns 0 as at the caster's end.
void wakeThread(QThread* thread, bool stopping = false) {
  QMutexLocker locker(&registry().mutex);
  const auto it = registry().wakes.constFind(thread);
  if (it == registry().wakes.constEnd()) return;
  ::eventfd_write(it.value()->registeredDescriptor(), 1);
  if (stopping && it.value()->blockedOn >= 0) ::shutdown(it.value()->blockedOn, SHUT_RD);
}

// How long a wait without a wake-up descriptor sleeps before it looks for a
// stop request again.
const int kUnwokenSliceMs = 100;

// Waits this long or longer (the back-off waits of thousands of streams)
// arm no kernel timer each: one watchdog wakes them when their time is up,
// at most kWatchdogPeriodMs late.
const int kWatchedFromMs = 1000;
const int kWatchdogPeriodMs = 250;

qint64 steadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// A new thread starts with the name of the thread that made it: named at
// once, a helper is not counted or shown as the stream thread that started it.
template <class F>
void startNamedThread(const char* name, F&& f) {
  std::thread t(std::forward<F>(f));
  pthread_setname_np(t.native_handle(), name);
  t.detach();
}

void watchdog() {
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(kWatchdogPeriodMs));
    if (registry().watched.load(std::memory_order_relaxed) == 0) continue;
    const qint64 now = steadyNs();
    QMutexLocker locker(&registry().mutex);
    for (ThreadWake* w : std::as_const(registry().wakes)) {
      qint64 at = w->wakeAt.load(std::memory_order_relaxed);
      if (at != 0 && at <= now && w->wakeAt.compare_exchange_strong(at, 0)) {
        ::eventfd_write(w->registeredDescriptor(), 1);
      }
    }
  }
}

// False when the watchdog cannot run: long waits then arm their own timer.
bool watchdogRuns() {
  static const bool runs = [] {
    try {
      // Runs as long as the process; it touches only the registry, which
      // is never destroyed.
      startNamedThread("zeqWaitWatchdog", watchdog);
      return true;
    } catch (const std::system_error&) {
      return false;
    }
  }();
  return runs;
}

int remaining(const QDeadlineTimer& deadline) {
  return static_cast<int>(std::clamp<qint64>(deadline.remainingTime(), 0, 1 << 30));
}

// Polls fd for events and the thread's wake-up. Returns the revents of fd
// (0: time-out, stop request or a wake-up).
short pollWithWake(int fd, short events, int msecs) {
  ThreadWake& w = wake();
  const int wakeFd = w.descriptor();
  if (wakeFd < 0) msecs = std::min(msecs, kUnwokenSliceMs);
  pollfd fds[2] = {{wakeFd, POLLIN, 0}, {fd, events, 0}};
  const nfds_t n = fd >= 0 ? 2 : 1;
  const bool watched = wakeFd >= 0 && msecs >= kWatchedFromMs && watchdogRuns();
  if (watched) {
    registry().watched.fetch_add(1, std::memory_order_relaxed);
    w.wakeAt.store(steadyNs() + qint64(msecs) * 1000000, std::memory_order_relaxed);
  }
  int rc;
  do {
    if (zeqWait::stopRequested()) {
      rc = 0;
      break;
    }
    rc = ::poll(fds, n, watched ? -1 : msecs);
  } while (rc < 0 && errno == EINTR);
  if (watched) {
    w.wakeAt.store(0, std::memory_order_relaxed);
    registry().watched.fetch_sub(1, std::memory_order_relaxed);
  }
  if (fds[0].revents) w.drain();
  return n == 2 && rc > 0 ? fds[1].revents : 0;
}
}  // namespace

void zeqWait::requestStop(QThread* thread) {
  if (!thread) return;
  thread->requestInterruption();
  wakeThread(thread, true);
}

bool zeqWait::blockOn(int fd) {
  ThreadWake& w = wake();
  // Only a thread in the registry can be found by a stop request.
  if (w.descriptor() < 0) return false;
  QMutexLocker locker(&registry().mutex);
  w.blockedOn = fd;
  return true;
}

bool zeqWait::stopRequested() {
  // Asked several times a pass: the thread's object is looked up once.
  thread_local QThread* const thread = QThread::currentThread();
  return thread && thread->isInterruptionRequested();
}

void zeqWait::startWatchdog() { watchdogRuns(); }

short zeqWait::forDescriptor(int fd, short events, int msecs) {
  const QDeadlineTimer deadline(std::max(msecs, 0));
  for (;;) {
    if (stopRequested() || deadline.hasExpired()) return 0;
    const short ready = pollWithWake(fd, events, remaining(deadline));
    if (ready) return ready;
  }
}

zeqWait::TaskResult zeqWait::forTask(std::function<void()> task, int msecs) {
  struct Done {
    std::atomic<bool> flag{false};
  };
  const auto done = std::make_shared<Done>();
  QThread* waiter = QThread::currentThread();
  wake().descriptor();  // registered before the helper may look for it
  try {
    startNamedThread("zeqWaitTask", [task = std::move(task), done, waiter] {
      task();
      done->flag.store(true);
      wakeThread(waiter);
    });
  } catch (const std::system_error&) {
    return TaskNotStarted;
  }
  const QDeadlineTimer deadline(std::max(msecs, 0));
  while (!done->flag.load()) {
    if (stopRequested()) return TaskStopped;
    if (deadline.hasExpired()) return TaskTimedOut;
    pollWithWake(-1, 0, remaining(deadline));
  }
  return TaskDone;
}

bool zeqWait::forBytesWritten(QAbstractSocket* socket, int msecs) {
  const QDeadlineTimer deadline(std::max(msecs, 0));
  for (;;) {
    socket->flush();
    if (socket->bytesToWrite() == 0) return true;
    if (stopRequested() || deadline.hasExpired()) return false;
    if (socket->state() != QAbstractSocket::ConnectedState) return false;
    pollWithWake(int(socket->socketDescriptor()), POLLOUT, remaining(deadline));
  }
}

bool zeqWait::forReadyRead(QAbstractSocket* socket, int msecs) {
  const QDeadlineTimer deadline(std::max(msecs, 0));
  for (;;) {
    if (stopRequested() || deadline.hasExpired()) return false;
    if (socket->state() != QAbstractSocket::ConnectedState) return false;
    const short ready = pollWithWake(int(socket->socketDescriptor()), POLLIN, remaining(deadline));
    if (ready) {
      // The descriptor is readable: this takes the bytes into the socket's
      // buffer at once, or finds the connection closed.
      const qint64 before = socket->bytesAvailable();
      socket->waitForReadyRead(0);
      if (socket->bytesAvailable() > before) return true;
      if (socket->state() != QAbstractSocket::ConnectedState) return false;
      // A full read buffer leaves the descriptor readable: bytes wait.
      const qint64 cap = socket->readBufferSize();
      if (cap > 0 && socket->bytesAvailable() >= cap) return true;
    }
  }
}

bool zeqWait::sleep(int msecs) {
  const QDeadlineTimer deadline(std::max(msecs, 0));
  while (!deadline.hasExpired()) {
    if (stopRequested()) return false;
    pollWithWake(-1, 0, remaining(deadline));
  }
  return !stopRequested();
}
