#ifndef ZEQ_RINEX_H
#define ZEQ_RINEX_H

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QUrl>
#include <functional>
#include <memory>
#include <vector>

#include "core/t_obs.h"
#include "core/zeqOutputFile.h"
#include "core/zeqSettings.h"
#include "core/zeqSatellite.h"
#include "core/zeqTextBuffer.h"

class zeqSkeletonSource;

// RINEX observation writer of one stream. Fed from the stream thread; never
// started as a thread of its own. The version and the script are those of
// the options it was made with; directory, period, skeleton extension, the
// stream list's shared stations and rnxAppend those of the options as last
// re-read (setSettings), from the next file on.
class zeqRinex : public QThread {
 public:
  zeqRinex(const QByteArray& staID, const QUrl& mountPoint, const QByteArray& format,
           const QByteArray& latitude, const QByteArray& longitude, const QByteArray& nmea,
           std::shared_ptr<const zeqSettings> settings);
  ~zeqRinex() override;

  // Keeps a copy of the observation until its epoch is written.
  void bufferObservation(const t_obs& obs);
  // T is the GPS second (week * 604800 + rounded second of week) of the
  // observation the stream has just received. Every buffered epoch that is
  // known to be complete is formatted, in ascending order, for endOfPass.
  void writeBufferedEpoch(long T);
  // The end of the stream's decoding pass: the epochs formatted since the
  // last one go to the file in one write (whole or not at all).
  void endOfPass();
  // The next opening of a file of the current period that this writer
  // wrote before appends to it.
  void markReconnected();
  void setSettings(std::shared_ptr<const zeqSettings> s) { settings = std::move(s); }

  // Path of the current period's file (empty before the first epoch).
  QByteArray currentFileName() const { return fileName; }

  // Where the writer's log lines (a file it cannot open or write) go; it
  // runs in the stream thread.
  void setLogSink(std::function<void(const QByteArray&)> sink);
  // Public skeletons come from here (not owned; it must outlive the writer).
  void setSkeletonSource(zeqSkeletonSource* source) { skeletonSource = source; }

 protected:
  void run() override {}

 private:
  void finishFile();
  void composeFileNames(const QDateTime& epoch);
  void prepareSkeleton();
  int fetchPublicSkeleton();
  void openFileWithHeader(const QDateTime& firstEpoch, const QDateTime& nominalEpoch);

  // Loss-of-lock memory of one satellite: the counters of its last record.
  struct LockState {
    zeqSatellite satellite;
    bool known = false;
    int slipL1 = 0, slipL2 = 0, lockL1 = -1, lockL2 = -1;
  };

  // A copy of an observation with its epoch (ms of GPS time).
  struct Buffered {
    Buffered(qint64 ms, const t_obsInternal& o) : epochMs(ms), obs(o) {}
    qint64 epochMs;
    t_obsInternal obs;
  };

  void writeEpochs(qint64 completeBeforeMs);
  void writeEpoch(qint64 epochMs, const Buffered* observations, std::size_t count);
  void writePassText();
  static char lossOfLock(bool known, int slip, int lock, int lastSlip, int lastLock);
  LockState& lockStateOf(const zeqSatellite& satellite);
  void writeEndLines();

  QByteArray staID;
  QByteArray fileName;
  // Copies of the buffered observations, in arrival order.
  std::vector<Buffered> obsBuffer;
  // The epoch (ms) of the oldest copy in obsBuffer.
  qint64 oldestBufferedMs = 0;
  // The epochs of this pass for the open file, kept for its capacity.
  zeqTextBuffer passText;
  // The records of the epoch being formatted.
  std::vector<const t_obsInternal*> epochRecords;
  zeqOutputFile outStream;
  QStringList skeletonLines;
  bool headerWritten = false;
  QDateTime nextCloseEpoch;
  qint64 nextCloseMs = 0;  // the same in ms of GPS time
  QString scriptPath;
  QString scriptUnsetVariable;  // rnxScript names it: no script is started
  QString dirUnsetVariable;     // rnxPath names it: no file is written
  QUrl mountPoint;
  QString programField;
  QString userField;
  QString skeletonFileName;
  QByteArray format;
  QByteArray latitude;
  QByteArray longitude;
  QByteArray nmea;
  bool reconnected = false;
  QDate skeletonDate;
  QMutex writerMutex;
  int rinexVersion = 2;
  bool reloadTable = false;
  bool tableReloaded = false;
  double approxPosition[3] = {0, 0, 0};
  // Every satellite seen so far, in the order first seen; epochs mostly
  // list them in the same order, so a lookup starts after the last found.
  std::vector<LockState> lockStates;
  std::size_t nextLockState = 0;

  // Epochs up to this one (milliseconds of GPS time) are on file; a later
  // observation for them cannot be placed any more.
  qint64 lastWrittenEpochMs = -1;
  bool fileHasData = false;     // the open file was opened and written to
  // The period's file could not be opened: tried again at a later epoch,
  // once a second at most.
  QElapsedTimer lastOpenAttempt;
  // The files this writer opened: only those are continued after a
  // reconnection.
  QSet<QString> openedFiles;
  bool scriptRefusalSaid = false;
  bool closing = false;         // destructor: no network downloads any more
  qint64 lastBufferedMs = 0;    // epoch of the observation buffered last
  bool bufferedSinceWrite = false;
  std::function<void(const QByteArray&)> logSink;
  zeqSkeletonSource* skeletonSource = nullptr;
  std::shared_ptr<const zeqSettings> settings;
};

#endif
