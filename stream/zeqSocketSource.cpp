#include "stream/zeqSocketSource.h"

#include <QDeadlineTimer>
#include <QTcpSocket>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "core/zeqWait.h"
#include "ntrip/zeqNtripRequest.h"

namespace {
// Room for the bytes of a pass at first; it grows while passes fill it.
const qsizetype kFirstRoom = 4096;
// A pass bigger than this once does not keep its room for the next ones.
const qsizetype kKeptRoom = 64 * 1024;
}  // namespace

zeqSocketSource::zeqSocketSource(const QUrl& mountPoint_, const QByteArray& latitude_,
                                 const QByteArray& longitude_, const QByteArray& nmea_)
    : mountPoint(mountPoint_), latitude(latitude_), longitude(longitude_), nmea(nmea_) {}

zeqSocketSource::~zeqSocketSource() {
  // Left only by an open in a thread that ran no stream (the stream thread
  // releases its own before it ends).
  if (socket) socket->close();
  if (ownsDescriptor()) ::close(fd);
}

zeqByteSource::Opening zeqSocketSource::open(int timeOutMs, const zeqProxy& proxy) {
  release();  // normally done by the reconnection already
  Opening opening;
  QString notes;
  socket = zeqNtripRequest::openConnection(mountPoint, latitude, longitude, nmea, proxy, timeOutMs,
                                          notes);
  opening.failure = notes.trimmed().toUtf8();
  forgetConnection();
  if (!socket) return opening;
  readCap = qsizetype(std::max<qint64>(socket->readBufferSize(), kFirstRoom));
  opening.connected = true;
  opening.answer = zeqCasterAnswer::read(socket.get(), timeOutMs);
  return opening;
}

bool zeqSocketSource::lost() const {
  if (direct) return ended;
  if (!socket) return false;
  // A connection that is gone is replaced once its buffered bytes are read.
  return (ended || socket->state() != QAbstractSocket::ConnectedState) &&
         socket->bytesAvailable() == 0;
}

void zeqSocketSource::forgetConnection() {
  ended = false;
  direct = false;
  blocking = false;
  receiveTimeoutMs = -1;
  fd = -1;
}

bool zeqSocketSource::makeBlocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

bool zeqSocketSource::setReceiveTimeout(int msecs) {
  // 0 would mean "no time-out" to the kernel.
  const int ms = std::max(msecs, 1);
  timeval t{ms / 1000, (ms % 1000) * 1000};
  if (::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t) != 0) return false;
  receiveTimeoutMs = msecs;
  return true;
}

zeqByteSource::Read zeqSocketSource::read(QByteArray& buffer, int timeOutMs) {
  if (!socket && !direct) return Timeout;
  if (!direct) {
    if (socket->bytesAvailable() > 0) {
      // What came with the caster's answer waits in the socket's buffer.
      buffer = socket->read(socket->bytesAvailable());
      return Bytes;
    }
    if (ended || socket->state() != QAbstractSocket::ConnectedState) return Closed;
    // After the answer the bytes are taken from the descriptor itself.
    direct = true;
    takeDescriptor();
    blocking = makeBlocking(fd);
  }
  if (ended) return Closed;
  if (blocking) {
    if (timeOutMs != receiveTimeoutMs && !setReceiveTimeout(timeOutMs)) blocking = false;
  }
  if (blocking && zeqWait::blockOn(fd)) {
    // One recv sleeps until bytes come: no poll beside it in every pass.
    const bool stopped = zeqWait::stopRequested();
    const bool got = !stopped && receive(buffer, 0);
    zeqWait::blockOn(-1);
    if (stopped || zeqWait::stopRequested()) return Stopped;
    if (got) return Bytes;
    return ended ? Closed : Timeout;
  }
  const QDeadlineTimer deadline(std::max(timeOutMs, 0));
  for (;;) {
    const short ready =
        zeqWait::forDescriptor(fd, POLLIN, int(std::max<qint64>(deadline.remainingTime(), 0)));
    if (zeqWait::stopRequested()) return Stopped;
    if (ready == 0) return Timeout;
    if (receive(buffer, MSG_DONTWAIT)) return Bytes;
    if (ended) return Closed;
  }
}

bool zeqSocketSource::receive(QByteArray& buffer, int firstFlags) {
  // Never more than the socket's read buffer holds in one pass: the rest
  // waits in the kernel, so a flooding caster is slowed by TCP.
  const qsizetype cap = readCap;
  if (buffer.capacity() > kKeptRoom) buffer.squeeze();
  qsizetype room = std::min(cap, std::max(buffer.capacity(), kFirstRoom));
  qsizetype got = 0;
  buffer.resize(room);
  // Until bytes came a recv may wait (again after a signal cut it short);
  // the rest take what is there.
  int flags = firstFlags;
  for (;;) {
    const ssize_t n = ::recv(fd, buffer.data() + got, std::size_t(room - got), flags);
    if (n > 0) {
      flags = MSG_DONTWAIT;
      got += n;
      if (got < room || room == cap) break;
      room = std::min(cap, 2 * room);
      buffer.resize(room);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // n == 0: the caster closed the connection; an error other than "nothing
    // more now" ends it too. What came before still counts.
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) ended = true;
    break;
  }
  buffer.resize(got);
  return got > 0;
}

void zeqSocketSource::takeDescriptor() {
  // A copy of the descriptor outlives the socket, whose buffers (some 50 KB
  // a stream) are of no more use. Without a descriptor to spare the
  // socket stays and lends its own.
  fd = int(socket->socketDescriptor());
  const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (own < 0) return;
  socket->abort();
  socket.reset();
  fd = own;
}

void zeqSocketSource::release() {
  if (ownsDescriptor()) {
    ::close(fd);
  } else {
    if (!socket || socket->thread() != QThread::currentThread()) return;
    socket->close();
    socket.reset();
  }
  forgetConnection();
}
