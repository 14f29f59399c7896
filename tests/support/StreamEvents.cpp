/*
 * Records the signals of a stream thread into lists and lets the test's thread read or wait for
 * them. The slots run in the emitting thread, append under the mutex and wake the waiters; the
 * getters return copies taken under the same mutex. The waits share waitUntil(), which
 * re-evaluates a condition on the lists until it holds or time runs out. AcceleratedClock is
 * separate and scales real elapsed time.
 */
#include "support/StreamEvents.h"

#include <QDeadlineTimer>

#include "stream/zeqGetThread.h"

// Create this before the thread starts, or early signals are missed. The slots capture this object
// but are bound to the thread object, so it must outlive the last signal.
StreamEvents::StreamEvents(zeqGetThread& thread) {
  QObject::connect(
      &thread, &zeqGetThread::newMessage, &thread,
      [this](QByteArray msg) {
        QMutexLocker locker(&mutex);
        messages_ << msg;
        timeline_ << msg;
        changed.wakeAll();
      },
      Qt::DirectConnection);
  QObject::connect(
      &thread, &zeqGetThread::newBytes, &thread,
      [this](QByteArray, double n) {
        QMutexLocker locker(&mutex);
        bytes_ << n;
        // number() keeps six significant digits, so large counts are rounded in this text; bytes_
        // holds the exact value.
        timeline_ << "bytes " + QByteArray::number(n);
        changed.wakeAll();
      },
      Qt::DirectConnection);
  QObject::connect(
      &thread, &zeqGetThread::newObs, &thread,
      [this](QByteArray, bool firstObs, t_obs obs) {
        Obs o;
        o.data = obs.obsData;
        o.firstObs = firstObs;
        QMutexLocker locker(&mutex);
        obs_ << o;
        changed.wakeAll();
      },
      Qt::DirectConnection);
  QObject::connect(
      &thread, &zeqGetThread::newAntCrd, &thread,
      [this](QByteArray, double x, double y, double z, QByteArray type) {
        QMutexLocker locker(&mutex);
        antennas_ << Antenna{x, y, z, type};
        changed.wakeAll();
      },
      Qt::DirectConnection);
}

QList<QByteArray> StreamEvents::messages() const {
  QMutexLocker locker(&mutex);
  return messages_;
}

QList<QByteArray> StreamEvents::timeline() const {
  QMutexLocker locker(&mutex);
  return timeline_;
}

QList<double> StreamEvents::byteCounts() const {
  QMutexLocker locker(&mutex);
  return bytes_;
}

QList<StreamEvents::Obs> StreamEvents::observations() const {
  QMutexLocker locker(&mutex);
  return obs_;
}

QList<StreamEvents::Antenna> StreamEvents::antennas() const {
  QMutexLocker locker(&mutex);
  return antennas_;
}

// Counts messages, not occurrences: a message with part in it twice adds one.
int StreamEvents::count(const QByteArray& part) const {
  QMutexLocker locker(&mutex);
  int n = 0;
  for (const QByteArray& m : messages_) n += m.contains(part) ? 1 : 0;
  return n;
}

// pred runs with the mutex held, so it must read the lists directly; calling count() or a getter
// from it would deadlock on the non-recursive mutex.
template <typename Pred>
bool StreamEvents::waitUntil(Pred pred, int timeoutMs) const {
  QDeadlineTimer deadline(timeoutMs);
  QMutexLocker locker(&mutex);
  while (!pred()) {
    if (deadline.hasExpired()) return false;
    // Releases the mutex while waiting, so the slots can append. Each wait lasts at most 100 ms
    // before the condition is checked again.
    changed.wait(&mutex, QDeadlineTimer(qMin<qint64>(deadline.remainingTime(), 100)));
  }
  return true;
}

bool StreamEvents::waitFor(const QByteArray& part, int n, int timeoutMs) const {
  return waitUntil(
      [&] {
        int found = 0;
        for (const QByteArray& m : messages_) found += m.contains(part) ? 1 : 0;
        return found >= n;
      },
      timeoutMs);
}

bool StreamEvents::waitForBytesAfter(const QByteArray& part, int n, int timeoutMs) const {
  return waitUntil(
      [&] {
        int i = 0;
        while (i < timeline_.size() && !timeline_.at(i).contains(part)) ++i;
        int found = 0;
        // The first ++i steps over the matching entry itself. For "bytes 10", "connected", "bytes
        // 20", "bytes 30" and part "connected", i starts at 2 and two reports are found. Without a
        // match nothing is counted.
        for (++i; i < timeline_.size(); ++i) found += timeline_.at(i).startsWith("bytes ") ? 1 : 0;
        return found >= n;
      },
      timeoutMs);
}

bool StreamEvents::waitForObservations(int n, int timeoutMs) const {
  return waitUntil([&] { return obs_.size() >= n; }, timeoutMs);
}

AcceleratedClock::AcceleratedClock(int factor_, const QDateTime& start_)
    : factor(factor_), start(start_.toUTC()) {
  real.start();
}

// With factor 60, 2000 ms of real time read as 120000 ms. utcNow() scales the same timer, so both
// clocks advance at the same rate.
qint64 AcceleratedClock::monotonicMs() const { return real.elapsed() * factor; }

QDateTime AcceleratedClock::utcNow() const { return start.addMSecs(real.elapsed() * factor); }
