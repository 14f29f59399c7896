#ifndef ZEQ_ASCIIRECORD_H
#define ZEQ_ASCIIRECORD_H

#include <QByteArray>

class zeqTextBuffer;

// The markers around an epoch, in the ASCII file (each on a line of its
// own) and on the synchronised port.
inline const QByteArray kBegEpoch("BEGEPOCH");
inline const QByteArray kEndEpoch("ENDEPOCH");
struct t_obsInternal;

// One record line of the ASCII observation file, without its line feed.
QByteArray asciiObservationLine(const t_obsInternal& obs);
// The same line appended to out (an epoch's text).
void appendAsciiObservationLine(zeqTextBuffer& out, const t_obsInternal& obs);

#endif
