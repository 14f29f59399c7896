/*
 * Plays a server that listens but leaves its connections unaccepted, using plain POSIX sockets.
 * The constructor opens the listener on a kernel-chosen port, and occupyBacklog() then fills its
 * queue with connections of its own. Those sockets stay open until the destructor, since closing
 * them could let later connects through.
 */
#include "support/StalledPort.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace {
sockaddr_in loopback(quint16 port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return addr;
}

// Starts a non-blocking connect; returns whether it completed within waitMs.
bool connectFiller(int fd, quint16 port, int waitMs) {
  const sockaddr_in addr = loopback(port);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) return true;
  if (errno != EINPROGRESS) return false;
  // A connect in progress reports its end, success or failure, as writability, so SO_ERROR has to
  // tell the two apart.
  pollfd p{fd, POLLOUT, 0};
  if (::poll(&p, 1, waitMs) <= 0) return false;
  int err = 0;
  socklen_t len = sizeof err;
  ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
  return err == 0;
}
}  // namespace

StalledPort::StalledPort() {
  listener = ::socket(AF_INET, SOCK_STREAM, 0);
  if (listener < 0) return;
  // Port 0 lets the kernel pick a free port, which getsockname() then writes back into addr.
  sockaddr_in addr = loopback(0);
  socklen_t len = sizeof addr;
  if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listener, 0) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(listener);
    listener = -1;
    return;
  }
  listenPort = ntohs(addr.sin_port);
}

StalledPort::~StalledPort() {
  for (int fd : fillers) ::close(fd);
  if (listener >= 0) ::close(listener);
}

bool StalledPort::occupyBacklog() {
  if (listener < 0) return false;
  // Connect until one attempt stays unanswered: the queue is then full.
  for (int i = 0; i < 16; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    // Stored before the outcome is known, so the destructor also closes the unanswered attempt.
    fillers.append(fd);
    if (!connectFiller(fd, listenPort, 300)) return true;
  }
  return false;
}
