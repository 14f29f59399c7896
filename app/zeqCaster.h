#ifndef ZEQ_CASTER_H
#define ZEQ_CASTER_H

#include <QByteArray>
#include <QDeadlineTimer>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QTcpSocket>
#include <QTime>
#include <deque>
#include <memory>

#include "core/gnssConstants.h"
#include "core/t_obs.h"
#include "core/zeqSettings.h"
#include "app/zeqEpochSync.h"
#include "app/zeqObsInbox.h"

// Complete for the meta-object of mountPointsRead only.
Q_MOC_INCLUDE("stream/zeqGetThread.h")

class QTimer;
class zeqGetThread;
class zeqAsciiWriter;
class zeqPortServer;

// Owns the stream threads, keeps the stream list in step with the settings
// and writes the observations to the ASCII file and the two binary ports.
class zeqCaster : public QObject {
  Q_OBJECT
 public:
  zeqCaster(const QString& outFileName, int port);
  ~zeqCaster() override;

  // Takes ownership of a thread that is not yet started and starts it;
  // descriptors: what it may hold (zeqGetThread::descriptorsNeeded). False
  // when no thread could be started: the thread is then deleted.
  bool addStreamThread(zeqGetThread* thread, int descriptors = 0);

  // Whether streams of the list are still to be started from the last read
  // (a slice at a time), or were left out at it (no descriptor or thread
  // for them: they are tried again at the next one).
  bool streamsWaiting() const { return waitingStreams > 0 || !pendingStreams.empty(); }

  // Stops every stream, delivers what the streams sent, writes what is
  // still buffered and closes the outputs (clients get a bounded moment to
  // take the last bytes). Only the first call acts.
  void stopAll();

  // Waits up to msecs for streams that had not ended when they were stopped
  // and deletes those that have; returns how many still run.
  static int waitForLateStreams(int msecs);

  // The station identifiers of the streams it runs, in their order.
  QList<QByteArray> staIDs() const;

  // First delay of the re-read timer (ms) for a GPS time of day and the
  // setting onTheFlyInterval; the period in seconds is stored in period.
  static qint64 firstRereadDelayMs(const QTime& gpsTimeOfDay, const QString& interval,
                                   int& period);

  // Starts the streams of the options as they were last read, and stops
  // those no longer listed: the first read of a run that has just read
  // them. slotReadMountPoints reads them again first.
  void applyMountPoints();

 signals:
  void mountPointsRead(QList<zeqGetThread*> threads);
  void newMessage(QByteArray msg);

 public slots:
  void newObs(QByteArray staID, bool firstObs, t_obs obs);
  void slotReadMountPoints();

 private:
  // One observation by the caster's rules; casterMutex held.
  // Its bytes for the unsynchronised port are appended to usyncBytes when
  // given (a batch goes out in one write), else sent at once.
  void takeObservation(const QByteArray& staID, bool firstObs, t_obs& o,
                       QByteArray* usyncBytes = nullptr);
  // The batches the streams left in the inbox, in their order.
  void deliverInbox();
  void writeEpoch(const std::vector<t_obs>& epoch);
  // Makes and starts the next streams of the read until the slice ends,
  // then leaves the event loop free until the next slice; the read ends
  // with the last.
  void startPendingStreams(const QDeadlineTimer& slice);
  void endRead();
  // Asks, waits (bounded, all together), delivers what they sent and
  // deletes them; one still running is deleted once it has ended.
  void stopThreads(const QList<zeqGetThread*>& threads);
  void deliverPosted();
  void retireLateStream(zeqGetThread* t);
  // Descriptors left for new streams, after those open now (the streams'
  // as far as they already hold them), what the running streams may still
  // take and a reserve for the main thread.
  int freeDescriptors();

  std::unique_ptr<zeqAsciiWriter> asciiWriter;
  int syncPort = 0;
  zeqPortServer* syncServer = nullptr;
  zeqPortServer* usyncServer = nullptr;
  zeqEpochSync epochs;
  QList<zeqGetThread*> streamThreads;
  // What each running stream may hold, and all of that together.
  QHash<zeqGetThread*, int> streamNeeds;
  int streamDescriptors = 0;
  // Open when no stream of this caster ran (at a read).
  int baseDescriptors = 0;
  int waitingStreams = 0;
  // The streams of the last read still to be made, in the list's order,
  // with the options of that read; their descriptors are set aside.
  struct PendingStream {
    zeqStreamEntry entry;
    int descriptors = 0;
  };
  std::deque<PendingStream> pendingStreams;
  std::shared_ptr<const zeqSettings> pendingSettings;
  int noThreadStreams = 0;
  QMutex casterMutex;
  // Shared with the streams' sinks: a stream that outlives the caster finds
  // it closed.
  std::shared_ptr<zeqObsInbox> inbox;
  QTimer* rereadTimer = nullptr;
  // The next slice of the stream start.
  QTimer* startTimer = nullptr;
  // The next take of the inbox while batches keep coming.
  QTimer* inboxTimer = nullptr;
  int rereadPeriod = kSecondsPerDay;
  bool stopped = false;
};

#endif
