#ifndef ZEQ_TESTS_SELFCONNECTION_H
#define ZEQ_TESTS_SELFCONNECTION_H

#include <QAbstractSocket>
#include <QHostAddress>

// A connect to a local port where nothing listens yet may be given that very
// port as its own and connect to itself; it must be tried again, or it holds
// the port the server under test is about to listen on.
inline bool selfConnected(const QAbstractSocket& socket) {
  return socket.localPort() == socket.peerPort() && socket.localAddress() == socket.peerAddress();
}

#endif
