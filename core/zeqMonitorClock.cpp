/*
 * Starts its timer at construction, so monotonicMs counts from the creation of the object.
 */
#include "core/zeqMonitorClock.h"

zeqMonitorClock::zeqMonitorClock() { elapsed.start(); }

zeqMonitorClock::~zeqMonitorClock() = default;

qint64 zeqMonitorClock::monotonicMs() const { return elapsed.elapsed(); }

QDateTime zeqMonitorClock::utcNow() const { return QDateTime::currentDateTimeUtc(); }
