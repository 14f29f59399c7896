/*
 * A worker in a second thread owns the socket and appends what arrives to the owner's buffer.
 * Worker and waiting test share the buffer and two flags under one mutex, and a wait condition
 * reports changes.
 */
#include "PortReader.h"

#include "SelfConnection.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

class PortReader::Worker : public QObject {
 public:
  Worker(PortReader* owner, quint16 port, int connectTimeoutMs)
      : owner(owner), port(port), deadline(connectTimeoutMs) {}

  void start() { attempt(); }

 private:
  void attempt() {
    socket = new QTcpSocket(this);
    connect(socket, &QTcpSocket::connected, this, [this] {
      // On loopback a client can be given the target port as its own and connect to itself, so
      // such an attempt is repeated.
      if (selfConnected(*socket)) {
        retry();
        return;
      }
      QMutexLocker locker(&owner->mutex);
      owner->connected = true;
      owner->changed.wakeAll();
    });
    connect(socket, &QTcpSocket::readyRead, this, [this] {
      const QByteArray bytes = socket->readAll();
      QMutexLocker locker(&owner->mutex);
      owner->received += bytes;
      owner->changed.wakeAll();
    });
    connect(socket, &QTcpSocket::disconnected, this, [this] {
      // The last bytes go in under the same lock as the flag, so whoever sees closed also finds
      // them in data().
      const QByteArray bytes = socket->readAll();
      QMutexLocker locker(&owner->mutex);
      owner->received += bytes;
      owner->closed = true;
      owner->changed.wakeAll();
    });
    connect(socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
      bool wasConnected;
      {
        QMutexLocker locker(&owner->mutex);
        wasConnected = owner->connected;
      }
      // An error after connecting, such as the server's close, must not start a new attempt.
      if (wasConnected) return;
      retry();
    });
    socket->connectToHost(QHostAddress::LocalHost, port);
  }

  // Drops the attempt's socket and makes a new one soon.
  void retry() {
    // Signals are cut first, since abort() could otherwise report a disconnection and set closed.
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
    socket = nullptr;
    if (!deadline.hasExpired()) QTimer::singleShot(20, this, [this] { attempt(); });
  }

  PortReader* owner;
  quint16 port;
  QDeadlineTimer deadline;
  QTcpSocket* socket = nullptr;
};

PortReader::PortReader(quint16 port, int connectTimeoutMs) {
  worker = new Worker(this, port, connectTimeoutMs);
  worker->moveToThread(&thread);
  QObject::connect(&thread, &QThread::finished, worker, &QObject::deleteLater);
  thread.start();
  // Queued, so that the socket is created in the worker's thread.
  QMetaObject::invokeMethod(worker, [w = worker] { w->start(); }, Qt::QueuedConnection);
}

PortReader::~PortReader() {
  // The thread must end before the mutex and buffer it uses are destroyed.
  thread.quit();
  thread.wait();
}

template <typename Pred>
bool PortReader::waitUntil(Pred pred, int timeoutMs) const {
  QDeadlineTimer deadline(timeoutMs);
  QMutexLocker locker(&mutex);
  while (!pred()) {
    if (!changed.wait(&mutex, deadline)) return pred();
  }
  return true;
}

bool PortReader::waitConnected(int timeoutMs) const {
  return waitUntil([this] { return connected; }, timeoutMs);
}

bool PortReader::waitClosed(int timeoutMs) const {
  return waitUntil([this] { return closed; }, timeoutMs);
}

bool PortReader::waitForCount(const QByteArray& part, int n, int timeoutMs) const {
  return waitUntil([&] { return received.count(part) >= n; }, timeoutMs);
}

QByteArray PortReader::data() const {
  QMutexLocker locker(&mutex);
  return received;
}

// The port is given up on return, so another process may take it.
quint16 freeTestPort() {
  QTcpServer probe;
  probe.listen(QHostAddress::AnyIPv4, 0);
  return probe.serverPort();
}
