/*
 * Opens a TCP connection under a single deadline that the name lookup and the connection attempts
 * share. The host is first tried as a numeric address in the calling thread; only a name goes to
 * getaddrinfo in a helper task. The addresses found are then tried in order with non-blocking
 * connects, and the first descriptor that connects is wrapped in a socket for the caller. Failure
 * text travels back through the why argument.
 */
#include "ntrip/zeqTcpConnect.h"

#include <QDeadlineTimer>
#include <QTcpSocket>
#include <QUrl>
#include <cerrno>
#include <cstring>
#include <memory>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "core/zeqWait.h"

namespace {
struct Address {
  sockaddr_storage storage;
  socklen_t length;
};

// What a lookup found; shared with its helper thread, which may outlive the
// wait.
struct Lookup {
  QByteArray host;
  QByteArray service;
  int flags = 0;
  int rc = 0;
  int error = 0;  // errno of EAI_SYSTEM
  std::vector<Address> addresses;

  // Blocks for as long as getaddrinfo does and touches only this object's members, so it can run
  // in either thread. The results are copied because freeaddrinfo releases the list.
  void run() {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = flags | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    rc = ::getaddrinfo(host.constData(), service.constData(), &hints, &found);
    error = errno;
    for (const addrinfo* a = found; rc == 0 && a; a = a->ai_next) {
      Address address{};
      std::memcpy(&address.storage, a->ai_addr, std::min<size_t>(a->ai_addrlen, sizeof address.storage));
      address.length = a->ai_addrlen;
      addresses.push_back(address);
    }
    if (found) ::freeaddrinfo(found);
  }
};

QString systemText(int error) {
  const QString text = qt_error_string(error);
  return error == EMFILE || error == ENFILE ? QStringLiteral("descriptor limit (%1)").arg(text) : text;
}

QString lookupText(const Lookup& lookup) {
  // EAI_SYSTEM only says that the cause is in errno, so the saved errno supplies the text.
  if (lookup.rc == EAI_SYSTEM) return systemText(lookup.error);
  return QStringLiteral("host not found (%1)").arg(QString::fromLocal8Bit(::gai_strerror(lookup.rc)));
}

// The host taken as an address, at once: EAI_NONAME for a name, which
// only a lookup finds.
void takeAsAddress(Lookup& lookup, const QString& host, int port) {
  lookup.host = QUrl::toAce(host);
  // Where toAce yields nothing the UTF-8 form is used, so lookup.host stays empty only for an
  // empty host. In that case rc keeps its 0, and callers have to test the host as well.
  if (lookup.host.isEmpty()) lookup.host = host.toUtf8();
  lookup.service = QByteArray::number(port);
  if (lookup.host.isEmpty()) return;
  lookup.flags = AI_NUMERICHOST;
  lookup.run();
}

// The host's addresses; false with why set (empty when stopped).
bool resolve(const QString& host, int port, const QDeadlineTimer& deadline,
             std::vector<Address>& addresses, QString& why) {
  auto lookup = std::make_shared<Lookup>();
  takeAsAddress(*lookup, host, port);
  if (lookup->host.isEmpty()) {
    why = QStringLiteral("host not found (no host name)");
    return false;
  }
  if (lookup->rc == EAI_NONAME) {
    // A fresh Lookup has flags 0, which lets getaddrinfo resolve names. The task's lambda holds
    // its own shared_ptr, so a lookup that outlasts the wait still writes to live memory.
    auto byName = std::make_shared<Lookup>();
    byName->host = lookup->host;
    byName->service = lookup->service;
    lookup = byName;
    switch (zeqWait::forTask([lookup] { lookup->run(); }, int(deadline.remainingTime()))) {
      case zeqWait::TaskDone:
        break;
      case zeqWait::TaskStopped:
        return false;
      case zeqWait::TaskTimedOut:
        why = QStringLiteral("Connect timeout (host name lookup)");
        return false;
      case zeqWait::TaskNotStarted:
        why = QStringLiteral("cannot start the host name lookup");
        return false;
    }
  }
  if (lookup->rc != 0) {
    why = lookupText(*lookup);
    return false;
  }
  if (lookup->addresses.empty()) {
    why = QStringLiteral("host not found (no address)");
    return false;
  }
  addresses = std::move(lookup->addresses);
  return true;
}

// A connected descriptor, or -1 with why set (empty when stopped).
int connectTo(const Address& address, const QDeadlineTimer& deadline, QString& why) {
  // Non-blocking, so that connect returns at once with EINPROGRESS and the wait can be bounded.
  const int fd = ::socket(address.storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    why = systemText(errno);
    return -1;
  }
  int error = 0;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address.storage), address.length) != 0) {
    error = errno;
    if (error == EINPROGRESS) {
      // POLLOUT reports only that the attempt has ended; SO_ERROR then tells whether it succeeded.
      const short ready = zeqWait::forDescriptor(fd, POLLOUT, int(deadline.remainingTime()));
      socklen_t length = sizeof error;
      if (!ready) {
        error = zeqWait::stopRequested() ? -1 : ETIMEDOUT;
      } else if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
        error = errno;
      }
    }
  }
  if (error == 0) return fd;
  ::close(fd);
  if (error == ETIMEDOUT) {
    why = QStringLiteral("Connect timeout");
  } else if (error > 0) {
    why = systemText(error);
  }
  return -1;
}
}  // namespace

QTcpSocket* zeqTcpConnect::connect(const QString& host, int port, int msecs, QString& why) {
  why.clear();
  if (port < 1 || port > 65535) {
    why = QStringLiteral("invalid port");
    return nullptr;
  }
  // QDeadlineTimer takes -1 as "never expires", so negative times become 0.
  const QDeadlineTimer deadline(std::max(msecs, 0));
  std::vector<Address> addresses;
  if (!resolve(host, port, deadline, addresses, why)) return nullptr;
  // Each address in turn until one takes the connection; the last reason
  // stands.
  for (const Address& address : addresses) {
    const int fd = connectTo(address, deadline, why);
    if (fd < 0) {
      // A timeout ends the loop, while a refusal moves on: if the first address refuses and the
      // second connects, why is cleared again below.
      if (why.isEmpty() || why == QLatin1String("Connect timeout")) return nullptr;
      continue;
    }
    auto socket = std::make_unique<QTcpSocket>();
    // On success the socket owns the descriptor; on failure it must be closed here.
    if (!socket->setSocketDescriptor(fd)) {
      why = socket->errorString();
      ::close(fd);
      return nullptr;
    }
    why.clear();
    return socket.release();
  }
  return nullptr;
}

bool zeqTcpConnect::needsLookup(const QString& host) {
  // A list of thousands of streams names a few hosts: each once in a row.
  thread_local QString lastHost;
  thread_local bool lastAnswer = false;
  if (!lastHost.isNull() && host == lastHost) return lastAnswer;
  Lookup lookup;
  takeAsAddress(lookup, host, 0);
  // A null lastHost means nothing is remembered yet, so a null host is stored as an empty,
  // non-null string.
  lastHost = host.isNull() ? QStringLiteral("") : host;
  lastAnswer = !lookup.host.isEmpty() && lookup.rc == EAI_NONAME;
  return lastAnswer;
}
