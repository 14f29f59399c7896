#ifndef ZEQ_WAIT_H
#define ZEQ_WAIT_H

class QAbstractSocket;

// Blocking waits of the stream threads and downloads. Each wait runs in
// slices of at most 100 ms and ends early once the calling thread has been
// asked to stop (QThread::requestInterruption), so that a stop takes effect
// well within 250 ms. No wait ever needs QThread::terminate.
class zeqWait {
 public:
  // Whether the calling thread has been asked to stop.
  static bool stopRequested();

  // Until the socket is connected (host lookup included). False on failure,
  // time-out or stop; the socket is then aborted.
  static bool forConnected(QAbstractSocket* socket, int msecs);
  // Until every byte written to the socket has gone out.
  static bool forBytesWritten(QAbstractSocket* socket, int msecs);
  // Until new bytes have arrived; false on time-out, stop or a closed connection.
  static bool forReadyRead(QAbstractSocket* socket, int msecs);
  // Sleeps; false when cut short by a stop request.
  static bool sleep(int msecs);

  enum { sliceMs = 100 };
};

#endif
