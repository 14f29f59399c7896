/*
 * Listens on a TCP port and sends the same bytes to its connected clients. Accepted sockets go
 * into one list, which broadcast walks; whatever clients send is read and discarded. A client
 * leaves through drop when it disconnects, falls too far behind or fails a write.
 */
#include "core/zeqPortServer.h"

#include <QHostAddress>
#include <QTcpSocket>

zeqPortServer::zeqPortServer(qint64 maxPendingBytes, QObject* parent)
    : QObject(parent), maxPendingBytes(maxPendingBytes) {
  connect(&server, &QTcpServer::newConnection, this, &zeqPortServer::acceptPending);
}

zeqPortServer::~zeqPortServer() {
  // Sockets emit while they close; none of that may reach a half-destroyed
  // server.
  for (QTcpSocket* client : clients) {
    client->disconnect(this);
    delete client;
  }
  clients.clear();
}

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
  // A socket no longer listed was dropped before, so a repeated call does nothing.
  if (!clients.removeOne(client)) return;
  client->disconnect(this);
  client->abort();
  // Deferred, since drop may be running inside this socket's own disconnected signal.
  client->deleteLater();
}

void zeqPortServer::broadcast(const QByteArray& data) {
  // drop removes from clients, so the loop walks a copy.
  const QList<QTcpSocket*> current = clients;
  for (QTcpSocket* client : current) {
    const QAbstractSocket::SocketState state = client->state();
    if (state == QAbstractSocket::ConnectedState) {
      // With a limit of 1000 and 900 bytes unsent, 100 more are accepted, 101 drop the client.
      if (client->bytesToWrite() + data.size() > maxPendingBytes ||
          client->write(data) != data.size()) {
        drop(client);
      }
    } else if (state != QAbstractSocket::HostLookupState &&
               state != QAbstractSocket::ConnectingState) {
      drop(client);
    }
  }
}
