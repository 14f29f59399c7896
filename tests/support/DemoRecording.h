#ifndef ZEQ_TESTS_DEMORECORDING_H
#define ZEQ_TESTS_DEMORECORDING_H

#include <QByteArray>

// A synthetic RTCM 3 stream from the test encoder: station position, antenna,
// eight GPS ephemerides, then one 1004 epoch of eight satellites a second from
// 2008-12-01 10:00:00 GPS (week 1508, second 122400).
QByteArray demoRecording(int epochs);

#endif
