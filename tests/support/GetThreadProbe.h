#ifndef ZEQ_TESTS_GETTHREADPROBE_H
#define ZEQ_TESTS_GETTHREADPROBE_H

#include "core/GPSDecoder.h"
#include "stream/zeqGetThread.h"
#include "stream/zeqSocketSource.h"

// A stream thread whose inner state tests may look at.
class GetThreadProbe : public zeqGetThread {
 public:
  using zeqGetThread::zeqGetThread;

  // The caster connection (null offline).
  QTcpSocket* connection() const {
    const auto* socket = dynamic_cast<const zeqSocketSource*>(source.get());
    return socket ? socket->connection() : nullptr;
  }
  GPSDecoder* streamDecoder() const { return decoder.get(); }
  QByteArray baseStationId() const { return baseStaID; }
  bool pausesOn() const { return makePause; }
  int sampling() const { return rnxSampl; }
  int adviseFailMinutes() const { return adviseFail; }
  void setTimeOut(int ms) { timeOut = ms; }
  // Before start(): a decoder of the test's own (owned by the thread).
  void setDecoder(GPSDecoder* d) { decoder.reset(d); }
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
