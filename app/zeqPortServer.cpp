#include "app/zeqPortServer.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QTcpSocket>
#include <algorithm>
#include <poll.h>
#include <vector>

namespace {
// A client that takes nothing for this long while closing does not read.
const int kStalledMs = 200;
}  // namespace

zeqPortServer::zeqPortServer(qint64 maxPendingBytes, QObject* parent)
    : QObject(parent), maxPendingBytes(maxPendingBytes) {
  connect(&server, &QTcpServer::newConnection, this, &zeqPortServer::acceptPending);
}

zeqPortServer::~zeqPortServer() { close(); }

bool zeqPortServer::listen(quint16 port) { return server.listen(QHostAddress::AnyIPv4, port); }

bool zeqPortServer::isListening() const { return server.isListening(); }

quint16 zeqPortServer::serverPort() const { return server.serverPort(); }

int zeqPortServer::clientCount() const { return clients.size(); }

void zeqPortServer::acceptPending() {
  while (QTcpSocket* client = server.nextPendingConnection()) {
    clients.append(client);
    connect(client, &QTcpSocket::readyRead, client, [client] { client->readAll(); });
    connect(client, &QTcpSocket::disconnected, this, [this, client] { drop(client); });
    emit newClient(client);
  }
}

void zeqPortServer::drop(QTcpSocket* client) {
  if (!clients.removeOne(client)) return;
  client->disconnect(this);
  client->abort();
  client->deleteLater();
}

void zeqPortServer::broadcast(const QByteArray& data) {
  const QList<QTcpSocket*> current = clients;
  for (QTcpSocket* client : current) {
    const QAbstractSocket::SocketState state = client->state();
    if (state == QAbstractSocket::ConnectedState) {
      if (client->bytesToWrite() + data.size() > maxPendingBytes ||
          client->write(data) != data.size()) {
        drop(client);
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
  server.close();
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
