#ifndef ZEQ_TESTS_PORTREADER_H
#define ZEQ_TESTS_PORTREADER_H

#include <QByteArray>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>

// A client of one of the program's ports on 127.0.0.1 that reads everything
// at once, in a thread of its own, so that the code under test may block the
// test's thread (or run in another process). It keeps trying to connect for
// connectTimeoutMs.
class PortReader {
 public:
  explicit PortReader(quint16 port, int connectTimeoutMs = 10000);
  ~PortReader();
  PortReader(const PortReader&) = delete;
  PortReader& operator=(const PortReader&) = delete;

  bool waitConnected(int timeoutMs = 10000) const;
  // Until the server has closed the connection.
  bool waitClosed(int timeoutMs = 10000) const;
  // Until the bytes hold n occurrences of part.
  bool waitForCount(const QByteArray& part, int n, int timeoutMs = 10000) const;
  QByteArray data() const;

  class Worker;

 private:
  template <typename Pred>
  bool waitUntil(Pred pred, int timeoutMs) const;

  friend class Worker;
  mutable QMutex mutex;
  mutable QWaitCondition changed;
  QByteArray received;
  bool connected = false;
  bool closed = false;
  QThread thread;
  Worker* worker = nullptr;
};

// A port on 127.0.0.1 that was free a moment ago.
quint16 freeTestPort();

#endif
