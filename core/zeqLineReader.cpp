/*
 * Hands out one complete line per call, waiting for more bytes while none is buffered. The
 * deadline starts at construction and the byte sum runs on, so both bounds span all calls of next
 * on one reader.
 */
#include "core/zeqLineReader.h"

#include <QAbstractSocket>
#include <QIODevice>
#include <algorithm>

#include "core/zeqWait.h"

zeqLineReader::zeqLineReader(QIODevice* device_, const Bounds& bounds_)
    : device(device_), bounds(bounds_), deadline(bounds_.wholeMs) {}

zeqLineReader::Result zeqLineReader::next(QByteArray& line) {
  for (;;) {
    if (zeqWait::stopRequested()) return Stopped;
    if (deadline.hasExpired()) return TimedOut;
    if (device->canReadLine()) {
      // Bounded by what is held, too: readLine allocates its whole bound.
      line = device->readLine(std::min(bounds.lineBytes, device->bytesAvailable()) + 1);
      if (!line.endsWith('\n')) return TooLong;
      taken += line.size();
      if (bounds.totalBytes >= 0 && taken > bounds.totalBytes) return TooMuch;
      return Line;
    }
    // No line end is buffered and the bound is already passed, so further waiting cannot help.
    if (device->bytesAvailable() > bounds.lineBytes) return TooLong;

    const qint64 before = device->bytesAvailable();
    qint64 wait = std::max<qint64>(deadline.remainingTime(), 0);
    // Each wait is cut to the shorter limit: with 1000 ms left and a silence bound of 2000, it
    // lasts 1000.
    if (bounds.silenceMs >= 0) wait = std::min<qint64>(wait, bounds.silenceMs);
    const bool arrived = waitForBytes(static_cast<int>(wait));
    if (zeqWait::stopRequested()) return Stopped;
    // Growth of the buffer counts as arrival, whatever the wait returned.
    if (device->bytesAvailable() > before) continue;
    // Tested before silence, so a wait cut short by the deadline reports TimedOut, not Ended.
    if (deadline.hasExpired()) return TimedOut;
    if (!arrived && (closed() || bounds.silenceMs >= 0)) return Ended;
  }
}

bool zeqLineReader::waitForBytes(int msecs) const {
  // Sockets wait in zeqWait, which a stop request wakes.
  if (auto* socket = qobject_cast<QAbstractSocket*>(device)) {
    return zeqWait::forReadyRead(socket, msecs);
  }
  return device->waitForReadyRead(msecs);
}

bool zeqLineReader::closed() const {
  if (!device->isOpen()) return true;
  auto* socket = qobject_cast<QAbstractSocket*>(device);
  return socket && socket->state() != QAbstractSocket::ConnectedState;
}
