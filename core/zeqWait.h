#ifndef ZEQ_WAIT_H
#define ZEQ_WAIT_H

#include <functional>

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

  // Until the descriptor has one of the poll events; returns what it has
  // (0: time-out or stop).
  static short forDescriptor(int fd, short events, int msecs);
  // Runs task in a short-lived helper thread of its own (one that cannot be
  // woken, such as a host name lookup) and waits until it is done. On
  // time-out or stop the task is abandoned: it runs to its end unwatched, so
  // it must own everything it touches.
  enum TaskResult { TaskDone, TaskTimedOut, TaskStopped, TaskNotStarted };
  static TaskResult forTask(std::function<void()> task, int msecs);
  // Until every byte written to the socket has gone out.
  static bool forBytesWritten(QAbstractSocket* socket, int msecs);
  // Until new bytes have arrived; false on time-out, stop or a closed connection.
  static bool forReadyRead(QAbstractSocket* socket, int msecs);
  // Sleeps; false when cut short by a stop request.
  static bool sleep(int msecs);

  // Marks the socket the calling thread is about to block on in a read of
  // its own (-1 once the read is over): a stop request then shuts the
  // socket's reading down, which ends that read at once. Check
  // stopRequested() after marking, before the read. False when the thread
  // cannot be found by a stop request: it must wait here instead.
  static bool blockOn(int fd);

  // Starts the one thread that ends long waits. The first long wait starts
  // it too; a thread that starts many waiting threads calls this first, so
  // the watchdog is not born with one of their names.
  static void startWatchdog();
};

#endif
