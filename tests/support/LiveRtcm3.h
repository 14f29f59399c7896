#ifndef ZEQ_TESTS_LIVERTCM3_H
#define ZEQ_TESTS_LIVERTCM3_H

#include <QByteArray>
#include <QList>

// RTCM 3 message 1004 frames of eight GPS satellites at 5 Hz, starting one
// second before the current GPS time (so that a live stream's epoch check
// accepts them), one frame per epoch.
QList<QByteArray> liveRtcm3Epochs(int count);

#endif
