#ifndef ZEQ_MONITORCLOCK_H
#define ZEQ_MONITORCLOCK_H

#include <QDateTime>
#include <QElapsedTimer>

// The two clocks of the stream monitor: a monotonic one for every elapsed
// time (immune to the wall clock being stepped), and the UTC wall clock only
// for the moments written into advisory lines. Tests derive a manual clock.
class zeqMonitorClock {
 public:
  zeqMonitorClock();
  virtual ~zeqMonitorClock();

  // Milliseconds on a monotonic scale; only differences mean anything.
  virtual qint64 monotonicMs() const;
  // The current UTC date and time (Qt::UTC).
  virtual QDateTime utcNow() const;

 private:
  QElapsedTimer elapsed;
};

#endif
