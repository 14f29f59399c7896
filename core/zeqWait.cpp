#include "core/zeqWait.h"

#include <QAbstractSocket>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QHash>
#include <QMutex>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {
// The wake-up descriptor of every thread that has waited here.
struct WakeRegistry {
  QMutex mutex;
  QHash<QThread*, int> fds;
};
// Never destroyed: a thread's last clean-up may run while the process exits.
WakeRegistry& registry() {
  static WakeRegistry* r = new WakeRegistry;
  return *r;
}

// One eventfd per waiting thread, made at its first wait and closed when the
// thread ends.
class ThreadWake {
 public:
  ThreadWake() : fd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)), thread(QThread::currentThread()) {
    QMutexLocker locker(&registry().mutex);
    registry().fds.insert(thread, fd);
  }
  ~ThreadWake() {
    {
      QMutexLocker locker(&registry().mutex);
      registry().fds.remove(thread);
    }
    if (fd >= 0) ::close(fd);
  }
  void drain() const {
    eventfd_t value;
    while (::eventfd_read(fd, &value) == 0) {
    }
  }
  const int fd;

 private:
  QThread* const thread;
};

const ThreadWake& wake() {
  thread_local ThreadWake w;
  return w;
}

int remaining(const QDeadlineTimer& deadline) {
  return static_cast<int>(std::clamp<qint64>(deadline.remainingTime(), 0, 1 << 30));
}

// Polls fd for events and the thread's wake-up. Returns the revents of fd
// (0: time-out, stop request or a wake-up).
short pollWithWake(int fd, short events, int msecs) {
  const ThreadWake& w = wake();
  pollfd fds[2] = {{w.fd, POLLIN, 0}, {fd, events, 0}};
  const nfds_t n = fd >= 0 ? 2 : 1;
  int rc;
  do {
    if (zeqWait::stopRequested()) return 0;
    rc = ::poll(fds, n, msecs);
  } while (rc < 0 && errno == EINTR);
  if (fds[0].revents) w.drain();
  return n == 2 && rc > 0 ? fds[1].revents : 0;
}
}  // namespace

void zeqWait::requestStop(QThread* thread) {
  if (!thread) return;
  thread->requestInterruption();
  QMutexLocker locker(&registry().mutex);
  const auto it = registry().fds.constFind(thread);
  if (it != registry().fds.constEnd()) ::eventfd_write(it.value(), 1);
}

bool zeqWait::stopRequested() {
  QThread* thread = QThread::currentThread();
  return thread && thread->isInterruptionRequested();
}

bool zeqWait::forConnected(QAbstractSocket* socket, int msecs) {
  // QAbstractSocket::waitForConnected resolves host names synchronously and
  // cannot be woken; a local event loop drives the connection instead.
  const QDeadlineTimer deadline(std::max(msecs, 0));
  if (socket->state() != QAbstractSocket::ConnectedState &&
      socket->state() != QAbstractSocket::UnconnectedState && !stopRequested()) {
    QEventLoop loop;
    QSocketNotifier stop(wake().fd, QSocketNotifier::Read);
    QObject::connect(&stop, &QSocketNotifier::activated, &loop, [&] {
      wake().drain();
      if (stopRequested()) loop.quit();
    });
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(socket, &QAbstractSocket::connected, &loop, &QEventLoop::quit);
    QObject::connect(socket, &QAbstractSocket::errorOccurred, &loop, &QEventLoop::quit);
    QObject::connect(socket, &QAbstractSocket::stateChanged, &loop,
                     [&](QAbstractSocket::SocketState s) {
                       if (s == QAbstractSocket::UnconnectedState) loop.quit();
                     });
    timeout.start(remaining(deadline));
    // A stop request made before the notifier existed is not missed.
    if (!stopRequested() && !deadline.hasExpired()) loop.exec(QEventLoop::ExcludeUserInputEvents);
  }
  if (socket->state() == QAbstractSocket::ConnectedState && !stopRequested()) return true;
  socket->abort();
  return false;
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
