#ifndef ZEQ_TESTS_STREAMEVENTS_H
#define ZEQ_TESTS_STREAMEVENTS_H

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QMutex>
#include <QWaitCondition>

#include "core/t_obs.h"
#include "core/zeqMonitorClock.h"

class zeqGetThread;

// What a stream thread emits, recorded as it happens (direct connections,
// so in the stream thread), with bounded waits for the test's thread.
class StreamEvents {
 public:
  struct Obs {
    t_obsInternal data;
    bool firstObs = false;
  };
  struct Antenna {
    double xx, yy, zz;
    QByteArray antType;
  };

  explicit StreamEvents(zeqGetThread& thread);

  QList<QByteArray> messages() const;
  // Messages and byte reports in their order ("bytes N" for newBytes).
  QList<QByteArray> timeline() const;
  QList<double> byteCounts() const;
  QList<Obs> observations() const;
  QList<Antenna> antennas() const;
  // Messages that contain part.
  int count(const QByteArray& part) const;
  // Waits until n messages contain part.
  bool waitFor(const QByteArray& part, int n = 1, int timeoutMs = 10000) const;
  // Waits until n byte reports came after the first message that contains part.
  bool waitForBytesAfter(const QByteArray& part, int n = 1, int timeoutMs = 10000) const;
  bool waitForObservations(int n, int timeoutMs = 10000) const;

 private:
  template <typename Pred>
  bool waitUntil(Pred pred, int timeoutMs) const;

  mutable QMutex mutex;
  mutable QWaitCondition changed;
  QList<QByteArray> messages_;
  QList<QByteArray> timeline_;
  QList<double> bytes_;
  QList<Obs> obs_;
  QList<Antenna> antennas_;
};

// A monitor clock that runs `factor` times faster than real time, so that
// thresholds of minutes pass in seconds; its wall clock starts at `start`.
class AcceleratedClock : public zeqMonitorClock {
 public:
  AcceleratedClock(int factor, const QDateTime& start);
  qint64 monotonicMs() const override;
  QDateTime utcNow() const override;

 private:
  int factor;
  QDateTime start;
  QElapsedTimer real;
};

#endif
