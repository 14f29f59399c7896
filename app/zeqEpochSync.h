#ifndef ZEQ_EPOCHSYNC_H
#define ZEQ_EPOCHSYNC_H

#include <QMap>
#include <functional>
#include <vector>

#include "core/t_obs.h"

// Epoch synchronisation of the caster: observations of all stations are kept
// by GPS second until an observation more than waitSeconds newer arrives;
// then every buffered second up to that one minus waitSeconds is handed to the
// writer as one epoch (newest arrival first) and dropped.
class zeqEpochSync {
 public:
  using EpochWriter = std::function<void(qint64 second, const std::vector<t_obs>& epoch)>;

  explicit zeqEpochSync(EpochWriter writer);

  void setWaitSeconds(int seconds) { waitSeconds = seconds < 1 ? 1 : seconds; }
  void setSamplingInterval(int seconds) { samplingInterval = seconds; }

  // GPS second of an observation: week * 604800 + round(seconds of week).
  static qint64 secondOf(const t_obs& obs);

  // Returns false when the observation's second has already been written:
  // it is then dropped unwritten.
  bool add(t_obs obs);
  // Writes every buffered epoch (end of a run), oldest first.
  void flushAll();
  // Drops what is buffered without writing it.
  void discardAll();

  qint64 lastWrittenSecond() const { return lastWritten; }
  int bufferedSeconds() const { return int(buffer.size()); }

 private:
  void flushUpTo(qint64 last);

  EpochWriter writeEpoch;
  QMap<qint64, std::vector<t_obs>> buffer;  // arrival order within a second
  // The room of written epochs, for the seconds to come: every second
  // waiting beside the one written takes one, so none grows a vector of
  // megabytes from scratch.
  std::vector<std::vector<t_obs>> spares;
  qint64 lastWritten = 0;
  int waitSeconds = 1;
  int samplingInterval = 0;
};

#endif
