/*
 * Sends posted events without waiting, and returns false even after delivering some.
 */
#include "stream/zeqNoEventLoop.h"

#include <QCoreApplication>

bool zeqNoEventLoop::processEvents(QEventLoop::ProcessEventsFlags) {
  QCoreApplication::sendPostedEvents();
  return false;
}
