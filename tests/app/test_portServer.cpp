#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

#include "app/zeqPortServer.h"
#include "core/zeqDescriptors.h"
#include "support/PortReader.h"
#include "support/SocketRead.h"

namespace {
// Connects a client to the server on 127.0.0.1 and waits until the server
// holds it.
QTcpSocket* connectClient(zeqPortServer& server, QObject* parent) {
  auto* socket = new QTcpSocket(parent);
  const int before = server.clientCount();
  socket->connectToHost(QHostAddress::LocalHost, server.serverPort());
  if (!socket->waitForConnected(5000)) return nullptr;
  for (int i = 0; i < 500 && server.clientCount() == before; ++i) QTest::qWait(10);
  return server.clientCount() > before ? socket : nullptr;
}

// A client with a small receive buffer, the first of the server, and its
// socket on the server (to see what waits for it).
QTcpSocket* connectSleeper(zeqPortServer& server, QPointer<QTcpSocket>& onServer, QObject* parent) {
  QObject::connect(&server, &zeqPortServer::newClient, parent, [&onServer](QTcpSocket* client) {
    if (!onServer) onServer = client;
  });
  auto* sleeper = new QTcpSocket(parent);
  sleeper->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
  sleeper->connectToHost(QHostAddress::LocalHost, server.serverPort());
  if (!sleeper->waitForConnected(5000)) return sleeper;
  for (int i = 0; i < 500 && server.clientCount() < 1; ++i) QTest::qWait(10);
  return sleeper;
}

// Client sockets of the test's own, connected without an event loop.
struct RawClients {
  std::vector<int> fds;
  ~RawClients() {
    for (int fd : fds) ::close(fd);
  }
  bool make(int n) {
    for (int i = 0; i < n; ++i) {
      const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      if (fd < 0) return false;
      fds.push_back(fd);
    }
    return true;
  }
  // Starts every connection; the kernel completes those the server's
  // listen queue holds, whether or not the server accepts them.
  void connectAll(quint16 port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int fd : fds) ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  }
  // How many are connected after waiting up to ms for them.
  int connected(int ms) {
    QElapsedTimer timer;
    timer.start();
    std::vector<pollfd> waiting;
    for (int fd : fds) waiting.push_back({fd, POLLOUT, 0});
    int done = 0;
    while (!waiting.empty() && timer.elapsed() < ms) {
      ::poll(waiting.data(), waiting.size(), 50);
      for (auto it = waiting.begin(); it != waiting.end();) {
        int error = 0;
        socklen_t length = sizeof error;
        if ((it->revents & POLLOUT) &&
            ::getsockopt(it->fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0) {
          ++done;
          it = waiting.erase(it);
        } else {
          it->revents = 0;
          ++it;
        }
      }
    }
    return done;
  }
};

// CPU time of the process so far.
qint64 cpuMs() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return qint64(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000 +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
}

// The soft descriptor limit set for a test, set back after it.
struct SoftLimit {
  rlimit saved{};
  explicit SoftLimit(rlim_t soft) {
    ::getrlimit(RLIMIT_NOFILE, &saved);
    rlimit lowered = saved;
    lowered.rlim_cur = std::min(soft, saved.rlim_max);
    ::setrlimit(RLIMIT_NOFILE, &lowered);
  }
  ~SoftLimit() { ::setrlimit(RLIMIT_NOFILE, &saved); }
};
}  // namespace

class TestPortServer : public QObject {
  Q_OBJECT
 private slots:
  void everyClientGetsEveryBroadcast();
  void closedClientIsDropped();
  void busyPortFailsToListen();
  void clientThatNeverReadsIsDroppedOthersGoOn();
  void writesLargerThanTheCapDropOnlyAClientThatDoesNotRead();
  void destroyedWithClients();
  void closeHandsTheLastBytesToReadingClients();
  void closeDoesNotWaitForAClientThatDoesNotRead();
  void writesLeaveWithoutTheEventLoop();
  void acceptsAgainOnceDescriptorsAreFree_data();
  void acceptsAgainOnceDescriptorsAreFree();
  void burstOfClientsWaitsInTheListenQueue();
};

void TestPortServer::everyClientGetsEveryBroadcast() {
  qRegisterMetaType<QTcpSocket*>();
  zeqPortServer server;
  QSignalSpy accepted(&server, &zeqPortServer::newClient);
  QVERIFY(server.listen(0));
  QTcpSocket* a = connectClient(server, this);
  QTcpSocket* b = connectClient(server, this);
  QVERIFY(a && b);
  QCOMPARE(accepted.count(), 2);
  // What clients send is ignored.
  a->write("ignored\n");
  server.broadcast("one\n");
  server.broadcast("two\n");
  QCOMPARE(readBytes(a, 8), QByteArray("one\ntwo\n"));
  QCOMPARE(readBytes(b, 8), QByteArray("one\ntwo\n"));
  QCOMPARE(server.clientCount(), 2);
  delete a;
  delete b;
}

void TestPortServer::closedClientIsDropped() {
  zeqPortServer server;
  QVERIFY(server.listen(0));
  QTcpSocket* a = connectClient(server, this);
  QTcpSocket* b = connectClient(server, this);
  QVERIFY(a && b);
  a->abort();
  delete a;
  // Dropped when the close is seen, or at the latest when a write finds it.
  for (int i = 0; i < 500 && server.clientCount() == 2; ++i) {
    server.broadcast("x");
    QTest::qWait(10);
  }
  QCOMPARE(server.clientCount(), 1);
  server.broadcast("end");
  QVERIFY(readBytes(b, 1 << 20).endsWith("end"));
  delete b;
}

void TestPortServer::busyPortFailsToListen() {
  QTcpServer holder;
  QVERIFY(holder.listen(QHostAddress::AnyIPv4, 0));
  zeqPortServer server;
  QVERIFY(!server.listen(holder.serverPort()));
  QVERIFY(!server.isListening());
  server.broadcast("nobody");  // harmless without clients
  QCOMPARE(server.clientCount(), 0);
}

// The program's ports drop a client once 4 MiB wait for it, not before and
// not later; a client that reads stays and gets every byte.
void TestPortServer::clientThatNeverReadsIsDroppedOthersGoOn() {
  const qint64 cap = 4 * 1024 * 1024;
  zeqPortServer server;
  QList<QByteArray> log;
  server.setLogSink([&log](const QByteArray& line) { log << line; }, "test port");
  QVERIFY(server.listen(0));
  QPointer<QTcpSocket> sleeperOnServer;
  QTcpSocket* sleeper = connectSleeper(server, sleeperOnServer, this);
  QVERIFY(sleeperOnServer);
  QTcpSocket* reader = connectClient(server, this);
  QVERIFY(reader);
  QCOMPARE(server.clientCount(), 2);
  // The sleeper's buffers never drain: its socket on the server gets the
  // bytes the kernel cannot take. It must go before memory grows further,
  // and the reader must get every byte meanwhile. The sleeper's own socket
  // takes no more than a few bytes off the connection.
  sleeper->setReadBufferSize(4096);
  qint64 received = 0;
  connect(reader, &QTcpSocket::readyRead, this, [&] { received += reader->readAll().size(); });
  const QByteArray chunk(64 * 1024, 'z');
  qint64 sent = 0;
  const qint64 bound = 512LL * 1024 * 1024;
  while (server.clientCount() == 2 && sent < bound) {
    const qint64 waiting = sleeperOnServer->bytesToWrite();
    server.broadcast(chunk);
    sent += chunk.size();
    // Dropped exactly when this broadcast would have left more than 4 MiB
    // waiting for it.
    QCOMPARE(server.clientCount() == 1, waiting + chunk.size() > cap);
    // Let the reader keep up so only the sleeper falls behind.
    for (int i = 0; i < 5000 && received < sent - chunk.size(); ++i) QTest::qWait(1);
  }
  QCOMPARE(server.clientCount(), 1);
  QVERIFY2(sent < bound, "the sleeper was never dropped");
  // Said once, with the client's address.
  QCOMPARE(log.size(), 1);
  QCOMPARE(log.at(0), "test port " + QByteArray::number(server.serverPort()) + ": client 127.0.0.1:" +
                          QByteArray::number(sleeper->localPort()) + " dropped: 4 MiB not taken");
  for (int i = 0; i < 2000 && received < sent; ++i) QTest::qWait(5);
  QCOMPARE(received, sent);
  server.broadcast("after");
  for (int i = 0; i < 500 && received < sent + 5; ++i) QTest::qWait(5);
  QCOMPARE(received, sent + 5);
  delete sleeper;
  delete reader;
}

// The synchronised port's rule: a client goes once more than the cap from
// before a write still waits for it. Each write here is twice the cap: a
// client that takes every write before the next stays, one that does not
// read goes at the second, exactly when what waits from the first passes the
// cap.
void TestPortServer::writesLargerThanTheCapDropOnlyAClientThatDoesNotRead() {
  const qint64 cap = 1024 * 1024;
  zeqPortServer server(cap);
  server.setDropRule(zeqPortServer::DropRule::BeforeWrite);
  QList<QByteArray> log;
  server.setLogSink([&log](const QByteArray& line) { log << line; }, "test port");
  QVERIFY(server.listen(0));
  QPointer<QTcpSocket> sleeperOnServer;
  QTcpSocket* sleeper = connectSleeper(server, sleeperOnServer, this);
  sleeper->setReadBufferSize(4096);
  QVERIFY(sleeperOnServer);
  PortReader reader(server.serverPort());
  QVERIFY(reader.waitConnected());
  for (int i = 0; i < 500 && server.clientCount() < 2; ++i) QTest::qWait(10);
  QCOMPARE(server.clientCount(), 2);
  const QByteArray block(2 * cap, 'e');
  qint64 sent = 0;
  bool sleeperDropped = false;
  for (int i = 0; i < 6; ++i) {
    qint64 waiting = 0;
    if (sleeperOnServer && !sleeperDropped) {
      sleeperOnServer->flush();
      waiting = sleeperOnServer->bytesToWrite();
    }
    server.broadcast(block);
    sent += block.size();
    const bool droppedNow = !sleeperDropped && server.clientCount() == 1;
    QCOMPARE(droppedNow, !sleeperDropped && waiting > cap);
    sleeperDropped = sleeperDropped || droppedNow;
    // The reader takes the block before the next, as a client does between
    // epochs; the event loop hands it the rest.
    for (int w = 0; w < 1000 && reader.data().size() < sent; ++w) QTest::qWait(5);
    QCOMPARE(reader.data().size(), sent);
  }
  QVERIFY(sleeperDropped);
  QCOMPARE(server.clientCount(), 1);
  QCOMPARE(log, QList<QByteArray>{"test port " + QByteArray::number(server.serverPort()) +
                                  ": client 127.0.0.1:" + QByteArray::number(sleeper->localPort()) +
                                  " dropped: 1 MiB not taken"});
  delete sleeper;
}

void TestPortServer::destroyedWithClients() {
  auto* server = new zeqPortServer;
  QVERIFY(server->listen(0));
  QTcpSocket* a = connectClient(*server, this);
  QVERIFY(a);
  server->broadcast("bye");
  delete server;
  QVERIFY(a->state() == QAbstractSocket::UnconnectedState || a->waitForDisconnected(5000));
  delete a;
}

void TestPortServer::closeHandsTheLastBytesToReadingClients() {
  zeqPortServer server;
  QVERIFY(server.listen(0));
  PortReader a(server.serverPort()), b(server.serverPort());
  QVERIFY(a.waitConnected() && b.waitConnected());
  for (int i = 0; i < 500 && server.clientCount() < 2; ++i) QTest::qWait(10);
  QCOMPARE(server.clientCount(), 2);
  // More than the kernel takes at once, written just before the close, with
  // no event loop running in between.
  QByteArray last;
  for (int i = 0; i < 3 * 1024 * 1024; ++i) last += char('a' + i % 26);
  server.broadcast(last);
  server.close();
  QVERIFY(a.waitClosed() && b.waitClosed());
  QCOMPARE(a.data().size(), last.size());
  QVERIFY(a.data() == last);
  QVERIFY(b.data() == last);
}

void TestPortServer::closeDoesNotWaitForAClientThatDoesNotRead() {
  zeqPortServer server;
  QVERIFY(server.listen(0));
  QTcpSocket sleeper;
  sleeper.setReadBufferSize(4096);
  sleeper.connectToHost(QHostAddress::LocalHost, server.serverPort());
  QVERIFY(sleeper.waitForConnected(5000));
  for (int i = 0; i < 500 && server.clientCount() < 1; ++i) QTest::qWait(10);
  PortReader reader(server.serverPort());
  QVERIFY(reader.waitConnected());
  for (int i = 0; i < 500 && server.clientCount() < 2; ++i) QTest::qWait(10);
  QCOMPARE(server.clientCount(), 2);
  const QByteArray chunk(1024 * 1024, 'x');
  for (int i = 0; i < 3; ++i) server.broadcast(chunk);
  QElapsedTimer timer;
  timer.start();
  server.close();
  // The sleeper holds megabytes that never go: the close gives up on it
  // within its bound, and the reader still has all.
  QVERIFY2(timer.elapsed() < zeqPortServer::kDefaultDrainMs + 500,
           qPrintable(QString::number(timer.elapsed())));
  QVERIFY(reader.waitClosed());
  QCOMPARE(reader.data().size(), 3 * chunk.size());
}

void TestPortServer::writesLeaveWithoutTheEventLoop() {
  // A busy main thread (an offline conversion) writes far more than the cap
  // in all: a client that reads at once must not be dropped.
  const qint64 cap = 256 * 1024;
  zeqPortServer server(cap);
  QVERIFY(server.listen(0));
  PortReader reader(server.serverPort());
  QVERIFY(reader.waitConnected());
  for (int i = 0; i < 500 && server.clientCount() < 1; ++i) QTest::qWait(10);
  const QByteArray chunk(8 * 1024, 'y');
  const int chunks = 512;  // 4 MiB, sixteen times the cap
  for (int i = 0; i < chunks; ++i) {
    server.broadcast(chunk);
    QThread::usleep(200);  // the reader's pace, not the event loop's
  }
  QCOMPARE(server.clientCount(), 1);
  server.close();
  QVERIFY(reader.waitClosed());
  QCOMPARE(reader.data().size(), qint64(chunks) * chunk.size());
}

// Out of descriptors, the server cannot accept; it says so once, waits
// without spinning, and once descriptors are free again it takes the clients
// that waited: whether the shortage meets its first clients or comes after
// it has served others.
void TestPortServer::acceptsAgainOnceDescriptorsAreFree_data() {
  QTest::addColumn<bool>("earlyClient");
  QTest::newRow("first clients") << false;
  QTest::newRow("after other clients") << true;
}

void TestPortServer::acceptsAgainOnceDescriptorsAreFree() {
  QFETCH(bool, earlyClient);
  zeqPortServer server;
  QList<QByteArray> log;
  server.setLogSink([&log](const QByteArray& line) { log << line; }, "test port");
  QVERIFY(server.listen(0));
  // A client from before goes on being served.
  QTcpSocket* early = earlyClient ? connectClient(server, this) : nullptr;
  QCOMPARE(early != nullptr, earlyClient);
  const int before = server.clientCount();
  const int clients = 3;
  RawClients raw;
  std::vector<int> fillers;
  {
    SoftLimit limit(rlim_t(zeqDescriptors::openCount() + 32));
    QVERIFY(raw.make(clients));
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) fillers.push_back(fd);
    QCOMPARE(errno, EMFILE);
    raw.connectAll(server.serverPort());
    QCOMPARE(raw.connected(2000), clients);
    const qint64 cpuBefore = cpuMs();
    QTest::qWait(600);  // the server tries, and tries again
    QVERIFY2(cpuMs() - cpuBefore < 300, "the server spins while it cannot accept");
    QCOMPARE(server.clientCount(), before);
    for (int fd : fillers) ::close(fd);
  }
  for (int i = 0; i < 500 && server.clientCount() < before + clients; ++i) QTest::qWait(10);
  QCOMPARE(server.clientCount(), before + clients);
  const QByteArray prefix = "test port " + QByteArray::number(server.serverPort()) + ": ";
  QVERIFY2(log.size() == 2, log.join('|').constData());
  QVERIFY2(log.at(0).startsWith(prefix + "cannot accept clients: Too many open files ("), log.at(0).constData());
  QCOMPARE(log.at(1), prefix + "accepting clients again");
  if (early) {
    server.broadcast("still here");
    QCOMPARE(readBytes(early, 10), QByteArray("still here"));
    delete early;
  }
}

// Clients that connect all at once wait in the listen queue until the
// server takes them; none is turned away meanwhile.
void TestPortServer::burstOfClientsWaitsInTheListenQueue() {
  const int clients = 2000;
  QFile somaxconn(QStringLiteral("/proc/sys/net/core/somaxconn"));
  if (!somaxconn.open(QIODevice::ReadOnly) || somaxconn.readAll().trimmed().toInt() < clients)
    QSKIP("the kernel caps listen queues below the burst");
  zeqDescriptors::raiseSoftLimit();
  if (zeqDescriptors::limit() < 2 * clients + 100) QSKIP("too few descriptors for the burst");
  zeqPortServer server;
  QVERIFY(server.listen(0));
  RawClients raw;
  QVERIFY(raw.make(clients));
  raw.connectAll(server.serverPort());
  // No event loop runs: the server accepts nobody yet.
  QCOMPARE(raw.connected(3000), clients);
  for (int i = 0; i < 1000 && server.clientCount() < clients; ++i) QTest::qWait(10);
  QCOMPARE(server.clientCount(), clients);
}

QTEST_GUILESS_MAIN(TestPortServer)
#include "test_portServer.moc"
