#ifndef ZEQ_LINEREADER_H
#define ZEQ_LINEREADER_H

#include <QByteArray>
#include <QDeadlineTimer>

class QIODevice;

// Whole lines (line end kept) from a peer's connection, bounded in length,
// in sum and in time, and cut short by the calling thread's stop request:
// a peer that trickles bytes, sends endless lines or never ends a line
// holds the reader no longer than its bounds.
class zeqLineReader {
 public:
  struct Bounds {
    qint64 lineBytes = 8192;  // the longest line taken, line end included
    qint64 totalBytes = -1;   // the lines taken together; -1: no bound
    int wholeMs = 10000;      // the whole reading
    int silenceMs = -1;       // a peer silent this long has ended; -1: no bound
  };

  enum Result {
    Line,      // the next line
    TooLong,   // the next line is longer than its bound (part of it may be read)
    TooMuch,   // the next line would pass the bound of the sum (it is read)
    TimedOut,  // the whole time is up
    Ended,     // the peer closed the connection or fell silent
    Stopped,   // the calling thread was asked to stop
  };

  zeqLineReader(QIODevice* device, const Bounds& bounds);

  Result next(QByteArray& line);

 private:
  bool waitForBytes(int msecs) const;
  bool closed() const;

  QIODevice* device;
  Bounds bounds;
  QDeadlineTimer deadline;
  qint64 taken = 0;
};

#endif
