#ifndef ZEQ_NOEVENTLOOP_H
#define ZEQ_NOEVENTLOOP_H

#include <QAbstractEventDispatcher>

// The event dispatcher of a stream thread, which never runs an event loop:
// its waits poll their descriptors themselves (zeqWait). Qt's own dispatcher
// would take a wake-up descriptor for every thread before it connects; this
// one takes none and does nothing. Socket notifiers and timers registered
// with it never fire, and nothing in the thread may run a QEventLoop.
class zeqNoEventLoop : public QAbstractEventDispatcher {
  Q_OBJECT
 public:
  // Only delivers what was posted to the thread's objects.
  bool processEvents(QEventLoop::ProcessEventsFlags flags) override;
  void registerSocketNotifier(QSocketNotifier*) override {}
  void unregisterSocketNotifier(QSocketNotifier*) override {}
  void registerTimer(int, qint64, Qt::TimerType, QObject*) override {}
  bool unregisterTimer(int) override { return true; }
  bool unregisterTimers(QObject*) override { return true; }
  QList<TimerInfo> registeredTimers(QObject*) const override { return {}; }
  int remainingTime(int) override { return -1; }
  void wakeUp() override {}
  void interrupt() override {}
};

#endif
