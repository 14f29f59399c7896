#include "app/zeqPortServer.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <algorithm>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "core/zeqDescriptors.h"

namespace {
// A client that takes nothing for this long while closing does not read.
const int kStalledMs = 200;
// After a failed accept the server waits this long before it tries again.
const int kResumeMs = 250;

QByteArray sizeText(qint64 bytes) {
  if (bytes % (1024 * 1024) == 0) return QByteArray::number(bytes / (1024 * 1024)) + " MiB";
  if (bytes % 1024 == 0) return QByteArray::number(bytes / 1024) + " KiB";
  return QByteArray::number(bytes) + " bytes";
}

QByteArray clientAddress(const QTcpSocket* client) {
  return client->peerAddress().toString().toLatin1() + ':' + QByteArray::number(client->peerPort());
}
}  // namespace

zeqPortServer::zeqPortServer(qint64 maxPendingBytes, QObject* parent)
    : QObject(parent), maxPendingBytes(maxPendingBytes) {
  resumeTimer.setSingleShot(true);
  resumeTimer.setInterval(kResumeMs);
  connect(&resumeTimer, &QTimer::timeout, this, [this] {
    if (acceptNotifier) acceptNotifier->setEnabled(true);
  });
}

zeqPortServer::~zeqPortServer() { close(); }

void zeqPortServer::setLogSink(std::function<void(const QByteArray&)> sink, const QByteArray& name) {
  logSink = std::move(sink);
  logName = name;
}

void zeqPortServer::log(const QByteArray& text) const {
  if (logSink) logSink(logName + ' ' + QByteArray::number(listenPort) + ": " + text);
}

// The listening socket is the server's own, not a QTcpServer: Qt's server
// keeps the first error of its socket for good, so that after one "nothing
// more to accept" it takes running out of descriptors for the same and
// tries again at once, without end; or, after a first shortage, it takes
// every later "nothing more" for a shortage and stops.
bool zeqPortServer::listen(quint16 port) {
  close(0);
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, kListenQueue) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(fd);
    return false;
  }
  listener = fd;
  listenPort = ntohs(address.sin_port);
  acceptNotifier = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this);
  connect(acceptNotifier, &QSocketNotifier::activated, this, &zeqPortServer::acceptPending);
  return true;
}

bool zeqPortServer::isListening() const { return listener >= 0; }

quint16 zeqPortServer::serverPort() const { return listenPort; }

int zeqPortServer::clientCount() const { return clients.size(); }

void zeqPortServer::acceptPending() {
  while (listener >= 0) {
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd >= 0) {
      takeClient(fd);
      continue;
    }
    switch (errno) {
      case EAGAIN:
#if EWOULDBLOCK != EAGAIN
      case EWOULDBLOCK:
#endif
        return;
      // A client that went before it was taken, or its network's trouble.
      case EINTR:
      case ECONNABORTED:
      case EPROTO:
      case ENETDOWN:
      case ENOPROTOOPT:
      case EHOSTDOWN:
      case ENONET:
      case EHOSTUNREACH:
      case EOPNOTSUPP:
      case ENETUNREACH:
        continue;
      default:
        acceptFailed(errno);
        return;
    }
  }
}

void zeqPortServer::acceptFailed(int error) {
  if (!acceptFailing) {
    acceptFailing = true;
    log("cannot accept clients: " + qt_error_string(error).toLocal8Bit() + " (" +
        QByteArray::number(zeqDescriptors::openCount()) + " descriptors open, limit " +
        QByteArray::number(zeqDescriptors::limit()) + ")");
  }
  // The clients wait in the listen queue until descriptors are free.
  acceptNotifier->setEnabled(false);
  resumeTimer.start();
}

void zeqPortServer::takeClient(int fd) {
  if (acceptFailing) {
    acceptFailing = false;
    log("accepting clients again");
  }
  auto* client = new QTcpSocket(this);
  if (!client->setSocketDescriptor(fd)) {
    ::close(fd);
    delete client;
    return;
  }
  clients.append(client);
  connect(client, &QTcpSocket::readyRead, client, [client] { client->readAll(); });
  connect(client, &QTcpSocket::disconnected, this, [this, client] { drop(client); });
  emit newClient(client);
}

void zeqPortServer::drop(QTcpSocket* client, const QByteArray& reason) {
  if (!clients.removeOne(client)) return;
  if (!reason.isEmpty()) log("client " + clientAddress(client) + " dropped: " + reason);
  client->disconnect(this);
  client->abort();
  client->deleteLater();
}

void zeqPortServer::broadcast(const QByteArray& data) {
  const QList<QTcpSocket*> current = clients;
  for (QTcpSocket* client : current) {
    const QAbstractSocket::SocketState state = client->state();
    if (state == QAbstractSocket::ConnectedState) {
      qint64 waiting = client->bytesToWrite() + data.size();
      if (dropRule == DropRule::BeforeWrite) {
        // Only what the kernel does not take now counts.
        client->flush();
        waiting = client->bytesToWrite();
      }
      if (waiting > maxPendingBytes) {
        drop(client, sizeText(maxPendingBytes) + " not taken");
        continue;
      }
      if (client->write(data) != data.size()) {
        drop(client, "cannot write: " + client->errorString().toLocal8Bit());
        continue;
      }
      // The event loop may be busy for long (an offline conversion): what
      // the kernel takes now must not wait for it and count against the cap.
      client->flush();
    } else if (state != QAbstractSocket::HostLookupState &&
               state != QAbstractSocket::ConnectingState) {
      drop(client);
    }
  }
}

void zeqPortServer::drain(int drainMs) {
  struct Pending {
    QTcpSocket* socket;
    qint64 left;
    QDeadlineTimer stalled;
  };
  std::vector<Pending> pending;
  for (QTcpSocket* c : clients) {
    if (c->state() != QAbstractSocket::ConnectedState) continue;
    c->flush();
    if (c->bytesToWrite() > 0) pending.push_back({c, c->bytesToWrite(), QDeadlineTimer(kStalledMs)});
  }
  const QDeadlineTimer deadline(std::max(drainMs, 0));
  while (!pending.empty() && !deadline.hasExpired()) {
    std::vector<pollfd> fds;
    for (const Pending& p : pending) fds.push_back({int(p.socket->socketDescriptor()), POLLOUT, 0});
    const int slice = int(std::min<qint64>(deadline.remainingTime(), 50));
    ::poll(fds.data(), fds.size(), slice);
    for (auto it = pending.begin(); it != pending.end();) {
      QTcpSocket* c = it->socket;
      c->flush();
      const qint64 left = c->state() == QAbstractSocket::ConnectedState ? c->bytesToWrite() : 0;
      if (left < it->left) {
        it->left = left;
        it->stalled = QDeadlineTimer(kStalledMs);
      }
      if (left == 0 || it->stalled.hasExpired()) {
        it = pending.erase(it);
      } else {
        ++it;
      }
    }
  }
}

void zeqPortServer::close(int drainMs) {
  resumeTimer.stop();
  delete acceptNotifier;
  acceptNotifier = nullptr;
  if (listener >= 0) ::close(listener);
  listener = -1;
  drain(drainMs);
  // Sockets emit while they close; none of that may reach this server.
  for (QTcpSocket* client : clients) {
    client->disconnect(this);
    if (client->bytesToWrite() > 0) {
      client->abort();
    } else {
      client->disconnectFromHost();
    }
    delete client;
  }
  clients.clear();
}
