#include "stream/zeqSocketSource.h"

#include <QTcpSocket>
#include <QThread>

#include "core/zeqWait.h"
#include "ntrip/zeqNtripRequest.h"

zeqSocketSource::zeqSocketSource(const QUrl& mountPoint_, const QByteArray& latitude_,
                                 const QByteArray& longitude_, const QByteArray& nmea_)
    : mountPoint(mountPoint_), latitude(latitude_), longitude(longitude_), nmea(nmea_) {}

zeqSocketSource::~zeqSocketSource() {
  // Left only by an open in a thread that ran no stream (the stream thread
  // releases its own before it ends).
  if (socket) socket->close();
}

zeqByteSource::Opening zeqSocketSource::open(int timeOutMs, const zeqProxy& proxy) {
  release();  // normally done by the reconnection already
  Opening opening;
  QString notes;
  socket = zeqNtripRequest::openConnection(mountPoint, latitude, longitude, nmea, proxy, timeOutMs,
                                          notes);
  opening.failure = notes.trimmed().toUtf8();
  if (!socket) return opening;
  opening.connected = true;
  opening.answer = zeqCasterAnswer::read(socket.get(), timeOutMs);
  return opening;
}

bool zeqSocketSource::lost() const {
  // A connection that is gone is replaced once its buffered bytes are read.
  return socket && socket->state() != QAbstractSocket::ConnectedState &&
         socket->bytesAvailable() == 0;
}

zeqByteSource::Read zeqSocketSource::read(QByteArray& buffer, int timeOutMs) {
  if (!socket) return Timeout;
  if (socket->bytesAvailable() == 0) zeqWait::forReadyRead(socket.get(), timeOutMs);
  if (zeqWait::stopRequested()) return Stopped;
  const qint64 waiting = socket->bytesAvailable();
  if (waiting > 0) {
    // The socket hands over what it holds without a copy.
    buffer = socket->read(waiting);
    return Bytes;
  }
  return socket->state() != QAbstractSocket::ConnectedState ? Closed : Timeout;
}

void zeqSocketSource::release() {
  if (!socket || socket->thread() != QThread::currentThread()) return;
  socket->close();
  socket.reset();
}
