#include "core/zeqWait.h"

#include <QAbstractSocket>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <algorithm>

namespace {
int nextSlice(const QDeadlineTimer& deadline) {
  const qint64 left = deadline.remainingTime();
  return static_cast<int>(std::clamp<qint64>(left, 0, zeqWait::sliceMs));
}
}  // namespace

bool zeqWait::stopRequested() {
  QThread* thread = QThread::currentThread();
  return thread && thread->isInterruptionRequested();
}

bool zeqWait::forConnected(QAbstractSocket* socket, int msecs) {
  // QAbstractSocket::waitForConnected aborts the attempt when its time is up
  // and resolves host names synchronously, so it cannot be sliced; a local
  // event loop drives the connection instead.
  const QDeadlineTimer deadline(std::max(msecs, 0));
  if (socket->state() != QAbstractSocket::ConnectedState &&
      socket->state() != QAbstractSocket::UnconnectedState) {
    QEventLoop loop;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
      if (stopRequested() || deadline.hasExpired()) loop.quit();
    });
    QObject::connect(socket, &QAbstractSocket::connected, &loop, &QEventLoop::quit);
    QObject::connect(socket, &QAbstractSocket::errorOccurred, &loop, &QEventLoop::quit);
    QObject::connect(socket, &QAbstractSocket::stateChanged, &loop,
                     [&](QAbstractSocket::SocketState s) {
                       if (s == QAbstractSocket::UnconnectedState) loop.quit();
                     });
    tick.start(sliceMs);
    if (!stopRequested() && !deadline.hasExpired()) loop.exec(QEventLoop::ExcludeUserInputEvents);
  }
  if (socket->state() == QAbstractSocket::ConnectedState) return true;
  socket->abort();
  return false;
}

bool zeqWait::forBytesWritten(QAbstractSocket* socket, int msecs) {
  const QDeadlineTimer deadline(std::max(msecs, 0));
  while (socket->bytesToWrite() > 0) {
    if (stopRequested() || deadline.hasExpired()) return false;
    if (socket->state() != QAbstractSocket::ConnectedState) return false;
    socket->waitForBytesWritten(nextSlice(deadline));
  }
  return true;
}

bool zeqWait::forReadyRead(QAbstractSocket* socket, int msecs) {
  const QDeadlineTimer deadline(std::max(msecs, 0));
  for (;;) {
    if (stopRequested() || deadline.hasExpired()) return false;
    if (socket->state() != QAbstractSocket::ConnectedState) return false;
    if (socket->waitForReadyRead(nextSlice(deadline))) return true;
  }
}

bool zeqWait::sleep(int msecs) {
  const QDeadlineTimer deadline(std::max(msecs, 0));
  while (!deadline.hasExpired()) {
    if (stopRequested()) return false;
    QThread::msleep(static_cast<unsigned long>(std::max(nextSlice(deadline), 1)));
  }
  return !stopRequested();
}
