#ifndef ZEQ_TESTS_STALLEDPORT_H
#define ZEQ_TESTS_STALLEDPORT_H

#include <QList>
#include <QtGlobal>

// A listening socket on 127.0.0.1 whose connections are never accepted or
// read: the first connection completes and then takes no bytes once the
// socket buffers are full (a blocked write); after occupyBacklog() further
// connection attempts are not answered at all (a blocked connect).
class StalledPort {
 public:
  StalledPort();
  ~StalledPort();
  StalledPort(const StalledPort&) = delete;
  StalledPort& operator=(const StalledPort&) = delete;

  bool isValid() const { return listener >= 0; }
  quint16 port() const { return listenPort; }
  // Fills the accept queue, so that the next connect hangs; false when the
  // host does not behave so (the test should then skip).
  bool occupyBacklog();

 private:
  int listener = -1;
  quint16 listenPort = 0;
  QList<int> fillers;
};

#endif
