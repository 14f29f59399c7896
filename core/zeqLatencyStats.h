#ifndef ZEQ_LATENCYSTATS_H
#define ZEQ_LATENCYSTATS_H

#include <QByteArray>
#include <QString>

// Latency statistics of a stream's epochs over report intervals: mean, min,
// max, rms, epoch count and, once the mean step of an earlier interval is
// known, the gaps. Used for the observation epochs of a retrieval thread and
// for the correction epochs of the RTCM 3 decoder; the two differ only in the
// start values of min/max and in how the current time is put into the
// epoch's week (see Kind).
class zeqLatencyStats {
 public:
  enum Kind {
    // The caller passes the current seconds of week already aligned to the
    // observation's week (the epoch check does that); min/max start 600/-600.
    Observations,
    // The current seconds are moved by one week towards the epoch when they
    // lie more than half a week away; min/max start 1000/-1000.
    Corrections
  };

  zeqLatencyStats(Kind kind, const QByteArray& staID, int intervalSeconds);

  // Report interval for the perfIntr setting ("1 min" 60 ... ; empty 0,
  // anything else 86400).
  static int intervalFromPerfIntr(const QString& perfIntr);

  // Counts one epoch (seconds of week; the first observation of an epoch
  // counts, later ones of the same second do not). Returns the report line
  // when this epoch starts a new interval and the old one held epochs, else
  // an empty array. Does nothing with an interval of 0 or an epoch time that
  // is not a finite number of seconds.
  QByteArray addEpoch(double epochSeconds, double currentSecondsOfWeek);

  int interval() const { return intervalSeconds; }

 private:
  QByteArray report() const;
  void reset();
  static QByteArray number(double value);

  const Kind kind;
  const QByteArray staID;
  const int intervalSeconds;
  const double initialMin;
  const double initialMax;

  int epochCount = 0;
  double latencySum = 0;
  double latencySquareSum = 0;
  double minLatency;
  double maxLatency;
  long long lastEpochSecond = 0;
  bool haveLastEpoch = false;
  long long stepSum = 0;
  double meanStep = 0;
  int gapCount = 0;
};

#endif
