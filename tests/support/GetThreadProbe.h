#ifndef ZEQ_TESTS_GETTHREADPROBE_H
#define ZEQ_TESTS_GETTHREADPROBE_H

#include "stream/zeqGetThread.h"

// A stream thread whose inner state tests may look at.
class GetThreadProbe : public zeqGetThread {
 public:
  using zeqGetThread::zeqGetThread;

  QTcpSocket* connection() const { return socket.get(); }
  GPSDecoder* streamDecoder() const { return decoder; }
  QByteArray baseStationId() const { return baseStaID; }
  bool pausesOn() const { return makePause; }
  int sampling() const { return rnxSampl; }
  int adviseFailMinutes() const { return adviseFail; }
  QFile* input() const { return inputFile; }
  void setTimeOut(int ms) { timeOut = ms; }
  // Before start(): a decoder of the test's own (owned by the thread).
  void setDecoder(GPSDecoder* d) { decoder = d; }
  zeqReconnectBackoff& reconnectBackoff() { return backoff; }
  // Whether the stream's mutex is free (false also when the calling thread
  // holds it itself).
  bool mutexIsFree() {
    if (!mutex.tryLock()) return false;
    mutex.unlock();
    return true;
  }
  using zeqGetThread::setBackoffWait;
  using zeqGetThread::setMonitorClock;
};

#endif
