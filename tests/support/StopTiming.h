#ifndef ZEQ_TESTS_STOPTIMING_H
#define ZEQ_TESTS_STOPTIMING_H

#include <QElapsedTimer>
#include <QThread>

#include "core/zeqWait.h"

// The bound of every wait plus room for a loaded (or sanitized) build.
inline constexpr qint64 kStopBoundMs = 250 + 350;

// Asks the thread to stop and returns how long it took to end (10 s when
// it did not).
inline qint64 stopAndMeasure(QThread& thread) {
  QElapsedTimer clock;
  clock.start();
  zeqWait::requestStop(&thread);
  if (!thread.wait(10000)) return 10000;
  return clock.elapsed();
}

#endif
