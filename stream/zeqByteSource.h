#ifndef ZEQ_BYTESOURCE_H
#define ZEQ_BYTESOURCE_H

#include <QByteArray>

#include "core/zeqProxy.h"
#include "ntrip/zeqCasterAnswer.h"

// Where a stream's bytes come from, chosen once when the stream is made: a
// caster connection (zeqSocketSource) or a recorded file (zeqFileSource).
// Used by the stream thread only.
class zeqByteSource {
 public:
  struct Opening {
    bool connected = false;          // a connection was made and the request sent
    QByteArray failure;              // why not (empty when stopped)
    zeqCasterAnswer::Result answer;  // once connected
  };
  enum Read {
    Bytes,    // the buffer holds what came
    Closed,   // the connection closed while waiting
    Timeout,  // nothing came in time
    Stopped,  // the thread was asked to stop
    End       // a recording read to its end, or one that could not be read
  };

  virtual ~zeqByteSource() = default;

  // Whether the bytes come live from a caster: only their epochs are checked
  // against the clock.
  virtual bool live() const = 0;
  // Requests the stream (through the proxy when it names a host) and reads
  // the caster's answer (a recording is open already and answers as a
  // stream does). Every wait honours the thread's stop request.
  virtual Opening open(int timeOutMs, const zeqProxy& proxy) = 0;
  // Whether the connection is gone with nothing left to read.
  virtual bool lost() const = 0;
  // Waits up to timeOutMs for bytes and puts what is waiting into buffer
  // (reused from pass to pass).
  virtual Read read(QByteArray& buffer, int timeOutMs) = 0;
  // After End: why the input could not be read to its end (empty: it was).
  virtual QByteArray endFailure() const { return QByteArray(); }
  // Gives the connection up, only in the thread that made it.
  virtual void release() {}
};

#endif
