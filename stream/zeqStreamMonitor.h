#ifndef ZEQ_STREAMMONITOR_H
#define ZEQ_STREAMMONITOR_H

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

class zeqMonitorClock;

// Outage and corruption watch of one stream, with the optional decoding
// pauses of a corrupted stream. The retrieval thread owns one and calls its
// steps at fixed points of its loop and of its reconnection:
//
//   threadStarted()                      before the first initRun
//   setUpPauses()                        once the stream is first up
//   per pass:  if (decodeWanted()) { rc = decode under the stream mutex;
//                                    decodeFinished(rc); }   // lock released
//              recoveryCheck()
//   reconnection: reconnectionEntered(), then attemptFailed() after each
//              failed initRun, reconnected() after the successful one
//
// Announcements go to the log sink (the station identifier and the text) and
// then, when a script is configured, to the script launcher with the script
// and exactly two arguments: the station identifier and the comment. The
// launcher starts the script at once (startDetached; tests put their own in
// its place). The thread calls every step without its mutex, so no decoding
// and no ephemeris delivery waits for a process start. With
// inspectionSegment 0 nothing is announced and every pass decodes; the
// outage watch still runs.
class zeqStreamMonitor {
 public:
  struct Settings {
    int inspectionSegment = 0;  // seconds; 0 switches the monitor off
    int adviseFail = 0;         // minutes
    int adviseReco = 0;         // minutes
    bool makePause = false;
    QString adviseScript;       // expanded path; empty = no script
  };

  using LogSink = std::function<void(const QByteArray& line)>;
  using ScriptLauncher = std::function<void(const QString& program, const QStringList& arguments)>;

  // The clock must outlive the monitor.
  zeqStreamMonitor(const QByteArray& staID, const Settings& settings, const zeqMonitorClock& clock);

  // Segment length for the obsRate setting ("1 Hz" 10 s, empty 0 ...).
  static int inspectionSegmentFromObsRate(const QString& obsRate);
  // Starts the program detached with exactly these arguments, no shell.
  static void startDetached(const QString& program, const QStringList& arguments);

  void setLogSink(LogSink sink);
  // Default: startDetached.
  void setScriptLauncher(ScriptLauncher launcher);

  void threadStarted();
  void setUpPauses();

  // False while a decoding pause runs: the pass drops its bytes undecoded.
  bool decodeWanted() const;
  // The result of the decode call of a pass for which decodeWanted() held.
  void decodeFinished(int decodeResult);
  void recoveryCheck();

  void reconnectionEntered();
  void attemptFailed();
  void reconnected();

 private:
  struct Moment {
    bool set = false;
    qint64 monotonic = 0;
    QDateTime utc;
  };

  Moment now() const;
  qint64 secondsSince(const Moment& moment) const;
  void evaluateSegment();
  void announce(const QByteArray& text, const QString& comment);
  static QString dateText(const QDateTime& utc);
  static QString timeText(const QDateTime& utc);

  const QByteArray staID;
  const Settings settings;
  const zeqMonitorClock& clock;
  LogSink logSink;
  ScriptLauncher scriptLauncher;

  Moment outageWatchStart;
  Moment recoveryWatchStart;
  Moment pauseStart;
  Moment segmentStart;
  Moment lastGoodSegment;

  QString corruptionBeginDate, corruptionBeginTime;
  QString outageBeginDate, outageBeginTime;

  int decodeSuccesses = 0;
  int goodSeconds = 0;
  int badSeconds = 0;
  int initialPause = 0;
  int currentPause = 0;
  bool corruptionReported = false;
};

#endif
