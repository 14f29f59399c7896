#ifndef ZEQ_GETTHREAD_H
#define ZEQ_GETTHREAD_H

#include <QByteArray>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QMutex>
#include <QString>
#include <QThread>
#include <QTime>
#include <QUrl>
#include <atomic>
#include <functional>
#include <memory>
#include <utility>

#include "core/t_obs.h"
#include "core/zeqMonitorClock.h"
#include "core/zeqObsBatch.h"
#include "core/zeqSettings.h"
#include "stream/zeqReconnectBackoff.h"
#include "stream/zeqSkeletonDownload.h"
#include "core/glonassephemeris.h"
#include "core/gpsephemeris.h"

class GPSDecoder;
class zeqByteSource;
class zeqCorrectionFile;
class zeqLatencyStats;
class zeqRinex;
class zeqStreamMonitor;

// Retrieval thread of one stream. The object is built, owned and destroyed
// in the main thread; run() works in the new thread. A stream stops only on
// request (zeqWait::requestStop): every wait wakes on it at once, and the
// destructor asks and waits itself should the owner not have done so.
class zeqGetThread : public QThread {
  Q_OBJECT
 public:
  // One entry of the stream list (with its station identifier, see
  // zeqStreamList), and the options it starts with.
  zeqGetThread(const zeqStreamEntry& entry, std::shared_ptr<const zeqSettings> settings);
  // Offline: a recorded stream in a file.
  zeqGetThread(const QByteArray& fileName, const QByteArray& format,
               std::shared_ptr<const zeqSettings> settings);
  ~zeqGetThread() override;

  // The options as re-read (main thread): the stream keeps those it started
  // with, but its files take the new periods, rnxAppend and stream list
  // from the next bytes it decodes on, and its next connections the new
  // proxy.
  void setSettings(std::shared_ptr<const zeqSettings> settings);

  // Outcome of the start-up step.
  enum InitResult {
    Ready,  // connected (a recorded file: opened) and the decoder made
    Retry,  // no connection or no usable answer: tried again after a wait
    GiveUp  // the account was refused or the format names no decoder
  };
  Q_ENUM(InitResult)

  // Start-up step of the stream.
  InitResult initRun();

  // Descriptors a stream holds at most at once, known from its entry and
  // the settings it starts with: its wake-up and its connection, a host
  // lookup when the host (or the proxy) is a name, a script start's pipes
  // (adviseScript) and its files: the RINEX observation file with the
  // skeleton's download beside it (rnxPath), corrections of RTCM 3 (corrPath),
  // the raw file of ZERO.
  static int descriptorsNeeded(const zeqStreamEntry& entry, const zeqSettings& settings);

  // Read in offline mode. Not empty when the stream cannot run: the input
  // file cannot be opened or no RINEX directory is set (both known once the
  // constructor returns), or the format names no decoder or the input could
  // not be read (known when run() has ended, i.e. after finished()). At the
  // end of the input run() prints "no more data" and returns; the thread
  // never ends the process itself: the main thread checks this after
  // construction and after finished() (empty then means success), writes
  // the text and a line end to standard error and ends the program with a
  // non-zero exit code.
  QByteArray offlineFailure() const;

  QUrl mountPoint() const { return mountPoint_; }
  QByteArray latitude() const { return latitude_; }
  QByteArray longitude() const { return longitude_; }
  QByteArray staID() const { return staID_; }
  QByteArray format() const { return format_; }

  // Where the observations of each decoding pass go, all at once and in
  // their order, instead of one newObs per observation. Set before start();
  // the sink runs in the stream thread. It takes the batch; what it leaves
  // in batch.observations (empty, with the room of an earlier batch or
  // none) holds the next pass's observations.
  using ObservationSink = std::function<void(zeqObsBatch& batch)>;
  void setObservationSink(ObservationSink sink) { observationSink = std::move(sink); }

  // Settings as read at construction (defaults: 0 / off).
  int inspectionSegment() const { return inspectionSegment_; }
  int latencyInterval() const { return latencyInterval_; }

 signals:
  void newBytes(QByteArray staID, double nbyte);
  void newObs(QByteArray staID, bool firstObs, t_obs obs);
  void newAntCrd(QByteArray staID, double xx, double yy, double zz, QByteArray antType);
  void newMessage(QByteArray msg);
  // What the stream's decoder finds besides observations.
  void newGPSEph(gpsephemeris gpseph);
  void newGlonassEph(glonassephemeris glonasseph);
  void newCorrLine(QString line, QString staID, long coTime);

 public slots:
  void slotNewEphGPS(gpsephemeris gpseph);

 protected:
  // Start-up, then the read and decode loop until a stop request, a start-up
  // that gives up, or (offline) the end of the input.
  void run() override;
  // newBytes is emitted once something takes it (a window's row): without
  // one, passes skip the signal's look-up.
  void connectNotify(const QMetaMethod& signal) override;
  // Reconnects with growing waits; false when stopped meanwhile.
  bool reconnectWithBackoff();

  // Test seams: the monitor's clock (null: the real one; it must outlive
  // run()) and the wait before a reconnection attempt (false: stopped).
  void setMonitorClock(const zeqMonitorClock* clock) { monitorClock = clock; }
  void setBackoffWait(std::function<bool(int seconds)> wait) { backoffWait = std::move(wait); }

  void readStreamSettings();
  // Hands the options last given by setSettings to the stream's files.
  void takeNewSettings();
  // The decoder named by format_ (its "Get Data" line sent first), or null
  // with the unknown-format line.
  std::unique_ptr<GPSDecoder> createDecoder();
  void connectDecoder(GPSDecoder* created);

  std::atomic<bool> bytesTaken{false};
  QUrl mountPoint_;
  QByteArray staID_;
  QByteArray baseStaID;
  QByteArray format_;
  QByteArray latitude_;
  QByteArray longitude_;
  QByteArray nmea;
  QString adviseScript;
  QString adviseUnsetVariable;  // adviseScript names it: the script is not started
  QString messTypes;
  bool makePause = false;
  int inspectionSegment_ = 0;
  int adviseFail = 0;
  int adviseReco = 0;
  int latencyInterval_ = 0;
  int timeOut = 20000;
  zeqReconnectBackoff backoff;
  // Reconnected, and no byte has come since: the back-off is not over yet.
  bool reconnectedWithoutData = false;
  int rnxSampl = 0;
  // The options the stream works with (its thread's), and the ones given
  // since (guarded by settingsMutex).
  std::shared_ptr<const zeqSettings> settings;
  QMutex settingsMutex;
  std::shared_ptr<const zeqSettings> newSettings;
  std::atomic<bool> settingsGiven{false};
  // Outage and corruption watch; lives while run() does.
  std::unique_ptr<zeqStreamMonitor> monitor;
  QMutex mutex;
  // Why the last initRun got no connection (empty when it got one, or
  // failed later).
  QByteArray connectFailure;

  // Destroyed in the reverse order of these lines. The writer's skeleton
  // source outlives it.
  zeqSkeletonDownload skeletonDownload;
  // After the decoder: the writer writes what it holds once nothing can feed it.
  std::unique_ptr<zeqRinex> rinexWriter;
  // The correction lines of an RTCM 3 stream, when corrPath is set.
  std::unique_ptr<zeqCorrectionFile> correctionFile;
  std::unique_ptr<GPSDecoder> decoder;
  // The caster connection or the recorded file, chosen at construction.
  std::unique_ptr<zeqByteSource> source;

 private:
  // One pass of the loop; false when the thread is to end.
  bool runPass(zeqLatencyStats& latency, bool& wrongEpochReported);
  // The steps of a pass after the read.
  void decodeBytes(const QByteArray& buffer);
  void reportTypesAndAntenna();
  void handOutObservations(zeqLatencyStats& latency, bool& wrongEpochReported);
  void setOfflineFailure(const QByteArray& text);

  ObservationSink observationSink;
  QDeadlineTimer startTurn;
  zeqMonitorClock realClock;
  const zeqMonitorClock* monitorClock = nullptr;
  std::function<bool(int seconds)> backoffWait;
  QByteArray readBuffer;
  mutable QMutex failureMutex;
  QByteArray offlineFailure_;
};

#endif
