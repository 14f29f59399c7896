#ifndef ZEQ_WAIT_H
#define ZEQ_WAIT_H

class QAbstractSocket;
class QThread;

// Blocking waits of the stream threads and downloads. A wait sleeps until
// what it waits for happens, its time is up, or the waiting thread is asked
// to stop with requestStop(), which wakes it at once: no wait ever needs
// QThread::terminate, and none wakes up just to look for a stop request.
class zeqWait {
 public:
  // Asks thread to stop (QThread::requestInterruption) and wakes it if it is
  // in one of these waits. Stop requests go through here: a bare
  // requestInterruption is only seen when the current wait ends.
  static void requestStop(QThread* thread);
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
};

#endif
