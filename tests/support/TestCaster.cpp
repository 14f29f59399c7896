/*
 * Accepts local TCP connections in a thread of its own, records what each client sends and answers
 * with timed scripts. A connection passes from accept() to play() once its request is complete, or
 * at once when a connect script is set; play() then moves from step to step by timers and may end
 * in flood(). Sockets are touched only in the worker's thread, while records and scripts are
 * shared with the test's thread under one mutex. The public methods change scripts or wait on
 * those records through waitUntil().
 */
#include "support/TestCaster.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QMap>
#include <QMutex>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QWaitCondition>

namespace {
// The request ends with the empty line of its header, or with the GGA
// line that follows it.
bool requestComplete(const QByteArray& bytes) {
  const int end = bytes.indexOf("\r\n\r\n");
  if (end < 0) return false;
  const QByteArray rest = bytes.mid(end + 4);
  // With nothing after the header the request counts as complete at once. If a further line has
  // begun, as in "$GPG", its newline is awaited.
  return rest.isEmpty() || rest.contains('\n');
}

QByteArray requestTarget(const QByteArray& bytes) {
  const QByteArray firstLine = bytes.left(bytes.indexOf("\r\n"));
  const QList<QByteArray> words = firstLine.split(' ');
  // "GET /MOUNT HTTP/1.0" gives "/MOUNT"; a line of one word gives an empty target.
  return words.size() >= 2 ? words.at(1) : QByteArray();
}
}  // namespace

class TestCaster::Worker : public QObject {
 public:
  Worker() {
    thread.start();
    moveToThread(&thread);
    // Blocks until listen() has run in the new thread, so the port is known when the constructor
    // returns. The thread must already be running, or this call would wait forever.
    QMetaObject::invokeMethod(this, [this] { listen(); }, Qt::BlockingQueuedConnection);
  }

  ~Worker() override {
    // Sockets and server have to be destroyed in the thread they live in, and while its event loop
    // still runs; only then is the thread stopped.
    QMetaObject::invokeMethod(this, [this] {
      for (QTcpSocket* s : findChildren<QTcpSocket*>()) s->abort();
      delete server;
      server = nullptr;
      const auto sockets = findChildren<QTcpSocket*>();
      qDeleteAll(sockets);
    }, Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
  }

  void listen() {
    server = new QTcpServer(this);
    server->listen(QHostAddress::LocalHost, 0);
    listenPort = server->serverPort();
    QObject::connect(server, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* s = server->nextPendingConnection()) accept(s);
    });
  }

  void accept(QTcpSocket* socket) {
    // The server owns the sockets it hands out; taking them over lets the destructor find them as
    // children of the worker.
    socket->setParent(this);
    int index;
    {
      QMutexLocker locker(&mutex);
      // This index identifies the connection in received, complete and closed, and is the one the
      // test passes to request() and the waits.
      index = received.size();
      received.append(QByteArray());
      complete.append(false);
      closed.append(false);
      changed.wakeAll();
      if (hasConnectScript) {
        // No request is awaited here: this keeps readyRead from starting a second script and
        // request() from waiting.
        complete[index] = true;
        const Script script = connectScript;
        // Queued, so that play() begins after the handlers below are connected and the lock is
        // released.
        QMetaObject::invokeMethod(socket, [this, socket, script] { play(socket, script, 0); },
                                  Qt::QueuedConnection);
      }
    }
    QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, index] {
      QMutexLocker locker(&mutex);
      closed[index] = true;
      changed.wakeAll();
    });
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, index] {
      const QByteArray bytes = socket->readAll();
      Script script;
      bool start = false;
      {
        QMutexLocker locker(&mutex);
        received[index] += bytes;
        // The complete flag lets a request start its script only once; later bytes are still
        // recorded.
        if (!complete[index] && requestComplete(received[index])) {
          complete[index] = true;
          start = true;
          script = scripts.value(requestTarget(received[index]), defaultScript);
        }
        changed.wakeAll();
      }
      // Started outside the lock, because playing takes the same mutex to count sent bytes.
      if (start) play(socket, script, 0);
    });
  }

  // Past the last step, flood takes precedence over repeat, and repeat over closeAtEnd. Repeating
  // needs at least one step, whose timer returns control to the event loop between rounds.
  void play(QTcpSocket* socket, const Script& script, int step) {
    if (step >= script.steps.size()) {
      if (!script.flood.isEmpty()) {
        flood(socket, script.flood);
      } else if (script.repeat && !script.steps.isEmpty()) {
        play(socket, script, 0);
      } else if (script.closeAtEnd) {
        // Closes after the data still waiting in the socket has been written, unlike abort().
        socket->disconnectFromHost();
      }
      return;
    }
    const Step& s = script.steps.at(step);
    QPointer<QTcpSocket> guard(socket);
    QTimer::singleShot(s.delayMs, socket, [this, guard, script, step] {
      // When the client has gone, the step is dropped and no further one is scheduled, which ends
      // the script.
      if (!guard || guard->state() != QAbstractSocket::ConnectedState) return;
      guard->write(script.steps.at(step).bytes);
      guard->flush();
      {
        QMutexLocker locker(&mutex);
        sent += script.steps.at(step).bytes.size();
      }
      play(guard, script, step + 1);
    });
  }

  void flood(QTcpSocket* socket, const QByteArray& bytes) {
    auto refill = [this, socket, bytes] {
      if (socket->state() != QAbstractSocket::ConnectedState) return;
      // Adds a copy once less than a whole one is waiting: for 1000 bytes, 600 left trigger a
      // write. A client that stops reading thus pauses the flood instead of growing the buffer
      // without limit.
      if (socket->bytesToWrite() < bytes.size()) socket->write(bytes);
    };
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [this, refill](qint64 n) {
      {
        QMutexLocker locker(&mutex);
        sent += n;
      }
      refill();
    });
    // The first write starts the cycle; after that bytesWritten drives it.
    refill();
  }

  QThread thread;
  QTcpServer* server = nullptr;
  quint16 listenPort = 0;

  // Guards the records and scripts declared below, which both the worker's and the test's thread
  // use.
  mutable QMutex mutex;
  mutable QWaitCondition changed;
  QList<QByteArray> received;
  QList<bool> complete;
  qint64 sent = 0;
  QList<bool> closed;
  QMap<QByteArray, Script> scripts;
  Script defaultScript;
  Script connectScript;
  bool hasConnectScript = false;

  // Waits under the lock until done() holds or the time is up.
  template <typename Pred>
  bool waitUntil(Pred done, int timeoutMs) const {
    // done() is called with the lock held and must not lock again. It is tested before the
    // deadline, so a condition that already holds succeeds even with a timeout of 0.
    QMutexLocker locker(&mutex);
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
      if (deadline.hasExpired()) return false;
      changed.wait(&mutex, deadline);
    }
    return true;
  }
};

TestCaster::TestCaster() : worker(std::make_unique<Worker>()) {}

TestCaster::~TestCaster() = default;

// Needs no lock: the port is set before the constructor returns and stays the same afterwards.
quint16 TestCaster::port() const { return worker->listenPort; }

QUrl TestCaster::streamUrl(const QString& mountpoint, const QString& user,
                           const QString& password) const {
  QUrl url;
  url.setHost(host());
  url.setPort(port());
  url.setPath(QLatin1Char('/') + mountpoint);
  if (!user.isEmpty()) url.setUserName(user);
  if (!password.isEmpty()) url.setPassword(password);
  return url;
}

// Replaces an earlier script for the same target. Connections already playing keep their own copy.
void TestCaster::setScript(const QByteArray& target, const Script& script) {
  QMutexLocker locker(&worker->mutex);
  worker->scripts.insert(target, script);
}

void TestCaster::setDefaultScript(const Script& script) {
  QMutexLocker locker(&worker->mutex);
  worker->defaultScript = script;
}

void TestCaster::setConnectScript(const Script& script) {
  QMutexLocker locker(&worker->mutex);
  worker->connectScript = script;
  worker->hasConnectScript = true;
}

int TestCaster::connectionCount() const {
  QMutexLocker locker(&worker->mutex);
  // Entries are not removed when a client leaves, so this counts closed connections too.
  return worker->received.size();
}

qint64 TestCaster::bytesSent() const {
  QMutexLocker locker(&worker->mutex);
  return worker->sent;
}

bool TestCaster::waitForConnections(int count, int timeoutMs) const {
  return worker->waitUntil([&] { return worker->received.size() >= count; }, timeoutMs);
}

QByteArray TestCaster::request(int index, int timeoutMs) const {
  // The result is ignored on purpose: after a timeout the caller gets the bytes that did arrive,
  // or an empty array if there is no such connection. waitUntil() has released the mutex before it
  // is locked again below.
  worker->waitUntil(
      [&] { return index < worker->complete.size() && worker->complete.at(index); }, timeoutMs);
  QMutexLocker locker(&worker->mutex);
  return index < worker->received.size() ? worker->received.at(index) : QByteArray();
}

bool TestCaster::waitForBytes(int index, const QByteArray& part, int timeoutMs) const {
  return worker->waitUntil(
      [&] { return index < worker->received.size() && worker->received.at(index).contains(part); },
      timeoutMs);
}

bool TestCaster::waitForClosed(int index, int timeoutMs) const {
  return worker->waitUntil([&] { return index < worker->closed.size() && worker->closed.at(index); },
                           timeoutMs);
}

TestCaster::Script TestCaster::icy(const QByteArray& data, bool closeAtEnd) {
  return raw("ICY 200 OK\r\n" + data, closeAtEnd);
}

TestCaster::Script TestCaster::httpHeaderThenIcy(const QByteArray& data) {
  return raw("HTTP/1.0 200 OK\r\nServer: TestCaster\r\nCache-Control: no-store\r\n\r\n"
             "ICY 200 OK\r\n" + data,
             false);
}

TestCaster::Script TestCaster::unauthorized() {
  return raw("HTTP/1.0 401 Unauthorized\r\nServer: TestCaster\r\n"
             "WWW-Authenticate: Basic realm=\"/\"\r\nContent-Type: text/html\r\n\r\n"
             "<html>401 Unauthorized</html>\r\n",
             true);
}

TestCaster::Script TestCaster::sourceTable(const QByteArray& records) {
  // Built first because Content-Length covers the end line as well: 20 bytes of records give 36.
  const QByteArray body = records + "ENDSOURCETABLE\r\n";
  return raw("SOURCETABLE 200 OK\r\nServer: TestCaster\r\nContent-Type: text/plain\r\n"
             "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body,
             true);
}

// Without steps play() returns at once and leaves the connection open.
TestCaster::Script TestCaster::silence() { return Script(); }

TestCaster::Script TestCaster::trickle(const QByteArray& bytes, int intervalMs) {
  Script script;
  // The delay precedes each byte, the first one included.
  for (const char c : bytes) script.steps.append(Step{QByteArray(1, c), intervalMs});
  return script;
}

TestCaster::Script TestCaster::raw(const QByteArray& bytes, bool closeAtEnd) {
  Script script;
  script.steps.append(Step{bytes, 0});
  script.closeAtEnd = closeAtEnd;
  return script;
}

TestCaster::Script TestCaster::paced(const QByteArray& bytes, int chunkBytes, int intervalMs) {
  Script script;
  // The last piece may be shorter: 600 bytes in chunks of 256 give 256, 256 and 88. chunkBytes
  // must be positive, or the loop does not advance.
  for (int i = 0; i < bytes.size(); i += chunkBytes) {
    script.steps.append(Step{bytes.mid(i, chunkBytes), intervalMs});
  }
  script.repeat = true;
  return script;
}

// Lets the kernel choose a free port and releases it again. Nothing reserves it afterwards, so a
// server may bind it later, as Str2strCaster does.
quint16 TestCaster::refusedPort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  const quint16 port = probe.serverPort();
  probe.close();
  return port;
}
