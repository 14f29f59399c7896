#ifndef ZEQ_ASCIIRECORD_H
#define ZEQ_ASCIIRECORD_H

#include <QByteArray>

class zeqTextBuffer;

// The markers around an epoch, in the ASCII file (each on a line of its
// own) and on the synchronised port.
inline const QByteArray kBegEpoch("BEGEPOCH");
inline const QByteArray kEndEpoch("ENDEPOCH");
struct t_obsInternal;

// The time field of the last line written: the lines of an epoch share it,
// so it is formatted once for them.
struct zeqAsciiTimeField {
  quint64 bits = 0;  // of the seconds of week, -0.0 apart from 0.0
  bool set = false;
  QByteArray text;
};

// One record line of the ASCII observation file, without its line feed.
QByteArray asciiObservationLine(const t_obsInternal& obs);
// The same line appended to out (an epoch's text); time, when given, holds
// the time field of the line before.
void appendAsciiObservationLine(zeqTextBuffer& out, const t_obsInternal& obs,
                                zeqAsciiTimeField* time = nullptr);

#endif
