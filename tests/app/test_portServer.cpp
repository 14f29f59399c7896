#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include "app/zeqPortServer.h"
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

}  // namespace

class TestPortServer : public QObject {
  Q_OBJECT
 private slots:
  void everyClientGetsEveryBroadcast();
  void closedClientIsDropped();
  void busyPortFailsToListen();
  void clientThatNeverReadsIsDroppedOthersGoOn();
  void destroyedWithClients();
  void closeHandsTheLastBytesToReadingClients();
  void closeDoesNotWaitForAClientThatDoesNotRead();
  void writesLeaveWithoutTheEventLoop();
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

void TestPortServer::clientThatNeverReadsIsDroppedOthersGoOn() {
  const qint64 cap = 256 * 1024;
  zeqPortServer server(cap);
  QVERIFY(server.listen(0));
  auto* sleeper = new QTcpSocket(this);
  sleeper->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
  sleeper->connectToHost(QHostAddress::LocalHost, server.serverPort());
  QVERIFY(sleeper->waitForConnected(5000));
  for (int i = 0; i < 500 && server.clientCount() < 1; ++i) QTest::qWait(10);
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
    server.broadcast(chunk);
    sent += chunk.size();
    // Let the reader keep up so only the sleeper falls behind.
    for (int i = 0; i < 5000 && received < sent - chunk.size(); ++i) QTest::qWait(1);
  }
  QCOMPARE(server.clientCount(), 1);
  QVERIFY2(sent < bound, "the sleeper was never dropped");
  QVERIFY(sent > cap);
  for (int i = 0; i < 2000 && received < sent; ++i) QTest::qWait(5);
  QCOMPARE(received, sent);
  server.broadcast("after");
  for (int i = 0; i < 500 && received < sent + 5; ++i) QTest::qWait(5);
  QCOMPARE(received, sent + 5);
  delete sleeper;
  delete reader;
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

QTEST_GUILESS_MAIN(TestPortServer)
#include "test_portServer.moc"
