#ifndef ZEQ_CORRECTIONBUFFER_H
#define ZEQ_CORRECTIONBUFFER_H

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <map>

// Correction lines of all streams held by their GPS second and released a
// whole second at a time once a line at least waitTime seconds newer comes.
// A stream whose epoch stops advancing releases nothing: the buffer is
// bounded by the time its oldest second has waited and by its size; past
// either bound the oldest seconds are released.
class zeqCorrectionBuffer {
 public:
  static constexpr qint64 kDefaultMaxBytes = 4 * 1024 * 1024;
  static constexpr qint64 kDefaultMaxWaitMs = 60 * 1000;

  struct Outcome {
    QList<QByteArray> due;  // "line staID\n" texts to send now, in order
    bool dropped = false;   // the line came for a second already released
    long overagedBy = 0;    // when dropped: seconds behind the release point
    bool bounded = false;   // seconds were released because of a bound
  };

  explicit zeqCorrectionBuffer(qint64 maxBytes = kDefaultMaxBytes,
                               qint64 maxWaitMs = kDefaultMaxWaitMs);

  // nowMs: a monotonic time in milliseconds (< 0: the buffer's own clock).
  Outcome add(const QString& line, const QString& staID, long coTime, int waitTime,
              qint64 nowMs = -1);
  // Everything still held, oldest second first (end of a run).
  QList<QByteArray> releaseAll();

  // The last second released; before the first release the second just
  // before the first line; 0 before any line.
  long lastDump() const { return lastCorrectionDump; }
  int bufferedSeconds() const { return static_cast<int>(buffer.size()); }
  qint64 bufferedBytes() const { return bytes; }

 private:
  struct Second {
    QList<QByteArray> lines;  // newest line first
    qint64 firstMs = 0;       // when its first line came
  };
  void releaseOldest(Outcome& out);

  std::map<long, Second> buffer;
  long lastCorrectionDump = 0;
  qint64 bytes = 0;
  const qint64 maxBytes;
  const qint64 maxWaitMs;
  QElapsedTimer clock;
};

#endif
