#ifndef ZEQ_TESTS_SOCKETREAD_H
#define ZEQ_TESTS_SOCKETREAD_H

#include <QByteArray>
#include <QTcpSocket>
#include <QtTest>

// Reads from a socket of the test's own thread until it holds n bytes
// (bounded: about 5 s), with the event loop running, since the server under
// test sends from this thread's event loop.
inline QByteArray readBytes(QTcpSocket* socket, qint64 n) {
  QByteArray got;
  for (int i = 0; i < 1000 && got.size() < n; ++i) {
    QTest::qWait(5);
    got += socket->readAll();
  }
  return got;
}

#endif
