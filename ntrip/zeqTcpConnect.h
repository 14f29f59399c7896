#ifndef ZEQ_TCPCONNECT_H
#define ZEQ_TCPCONNECT_H

#include <QString>

class QTcpSocket;

// A TCP connection opened without an event loop, so that a thread without
// one (a stream's) connects as well as any other: a host name is looked up
// in a short-lived helper thread (an address needs no lookup), the connect
// is polled together with the thread's wake-up, and the connected
// descriptor is handed to a QTcpSocket. Every wait honours the calling
// thread's stop request.
class zeqTcpConnect {
 public:
  // The connected socket (owned by the caller) or null with why set to what
  // failed, with the system's text where there is one: "invalid port",
  // "host not found (...)", "Connection refused", "Connect timeout",
  // "descriptor limit (Too many open files)", ...; why stays empty when the
  // calling thread was asked to stop.
  static QTcpSocket* connect(const QString& host, int port, int msecs, QString& why);
  // Whether connecting to host looks it up (a name, not an address): the
  // lookup holds a descriptor of its own while it runs.
  static bool needsLookup(const QString& host);
};

#endif
