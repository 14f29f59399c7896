#ifndef ZEQ_CORRECTIONBUFFER_H
#define ZEQ_CORRECTIONBUFFER_H

#include <QByteArray>
#include <QList>
#include <QString>
#include <map>

// Correction lines of all streams held by their GPS second and released a
// whole second at a time once a line at least waitTime seconds newer comes.
class zeqCorrectionBuffer {
 public:
  struct Outcome {
    QList<QByteArray> due;  // "line staID\n" texts to send now, in order
    bool dropped = false;   // the line came for a second already released
    long overagedBy = 0;    // when dropped: seconds behind the release point
  };

  Outcome add(const QString& line, const QString& staID, long coTime, int waitTime);

  // The last second released; before the first release the second just
  // before the first line; 0 before any line.
  long lastDump() const { return lastCorrectionDump; }
  int bufferedSeconds() const { return static_cast<int>(buffer.size()); }

 private:
  // Newest line first within a second.
  std::map<long, QList<QByteArray>> buffer;
  long lastCorrectionDump = 0;
};

#endif
