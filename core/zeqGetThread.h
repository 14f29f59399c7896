#ifndef ZEQ_GETTHREAD_H
#define ZEQ_GETTHREAD_H

#include <QByteArray>
#include <QDateTime>
#include <QMutex>
#include <QString>
#include <QThread>
#include <QTime>
#include <QUrl>

#include "core/t_obs.h"
#include "decoders/rtcm3/gpsephemeris.h"

class GPSDecoder;
class QFile;
class QTcpSocket;
class zeqRinex;

// Retrieval thread of one stream. The object is built, owned and destroyed
// in the main thread; run() works in the new thread. A stream stops only on
// request (requestInterruption): every wait checks it in short slices, and
// the destructor asks and waits itself should the owner not have done so.
class zeqGetThread : public QThread {
  Q_OBJECT
 public:
  // One entry of the stream list (mountPointIndex: its index there).
  zeqGetThread(const QUrl& mountPoint, const QByteArray& format, const QByteArray& latitude,
               const QByteArray& longitude, const QByteArray& nmea, int mountPointIndex);
  // Offline: a recorded stream in a file.
  zeqGetThread(const QByteArray& fileName, const QByteArray& format);
  ~zeqGetThread() override;

  // Connects (directly or through the configured proxy) and writes one NTRIP
  // request; returns the connected socket (owned by the caller) or null, with
  // "Connect timeout\n" or "Write timeout\n" appended to msg. Every wait
  // honours the calling thread's interruption request.
  static QTcpSocket* openStreamConnection(const QUrl& url, const QByteArray& latitude,
                                          const QByteArray& longitude, const QByteArray& nmea,
                                          int timeOut, QString& msg);

  // The request bytes for url: origin form ("GET /MOUNT HTTP/1.0") to the
  // caster itself, absolute form when viaProxy. utc is the time of the GGA
  // sentence (if the request carries one).
  static QByteArray ntripRequest(const QUrl& url, const QByteArray& latitude,
                                 const QByteArray& longitude, const QByteArray& nmea,
                                 bool viaProxy, const QTime& utc);
  // "$GPGGA,...*cs\r\n" for a position in decimal degrees (texts).
  static QByteArray ggaSentence(const QByteArray& latitude, const QByteArray& longitude,
                                const QTime& utc);

  // Start-up step of the stream: 0 ready, -1 retry, 1 give up.
  int initRun();

  // Offline mode only. Not empty when the stream cannot run: the input file
  // cannot be opened or no RINEX directory is set (both known once the
  // constructor returns) or the format names no decoder (known when run()
  // has ended, i.e. after finished()). The thread never ends the process
  // itself: the main thread checks this after construction and after
  // finished(), writes the text and a line end to standard error and ends
  // the program with a non-zero exit code.
  QByteArray offlineFailure() const;

  QUrl mountPoint() const { return mountPoint_; }
  QByteArray latitude() const { return latitude_; }
  QByteArray longitude() const { return longitude_; }
  QByteArray staID() const { return staID_; }
  QByteArray format() const { return format_; }

  // Settings as read at construction (defaults: 0 / off).
  int inspectionSegment() const { return inspectionSegment_; }
  int latencyInterval() const { return latencyInterval_; }

  // obsRate text to the corruption-inspection segment (s), perfIntr text to
  // the latency report interval (s).
  static int inspectionSegmentFor(const QString& obsRate);
  static int latencyIntervalFor(const QString& perfIntr);

 signals:
  void newBytes(QByteArray staID, double nbyte);
  void newObs(QByteArray staID, bool firstObs, p_obs obs);
  void newAntCrd(QByteArray staID, double xx, double yy, double zz, QByteArray antType);
  void error(QByteArray staID);
  void newMessage(QByteArray msg);

 public slots:
  void slotNewEphGPS(gpsephemeris gpseph);

 protected:
  // Calls initRun once; the read loop comes later.
  void run() override;

  void readStreamSettings();
  // The decoder named by format_ (its "Get Data" line sent first), or null
  // with the unknown-format line.
  GPSDecoder* createDecoder();
  // Closes and deletes the socket; only in the thread that owns it.
  void releaseSocket();

  GPSDecoder* decoder = nullptr;
  QTcpSocket* socket = nullptr;
  QUrl mountPoint_;
  QByteArray staID_;
  QByteArray baseStaID;
  QByteArray format_;
  QByteArray latitude_;
  QByteArray longitude_;
  QByteArray nmea;
  QString adviseScript;
  QString corruptionBeginDate;
  QString corruptionBeginTime;
  QString outageBeginDate;
  QString outageBeginTime;
  QString corruptionEndDate;
  QString corruptionEndTime;
  QString outageEndDate;
  QString outageEndTime;
  QString messTypes;
  bool makePause = false;
  int inspectionSegment_ = 0;
  int adviseFail = 0;
  int adviseReco = 0;
  int latencyInterval_ = 0;
  int timeOut = 20000;
  int nextReconnectDelay = 1;
  int mountPointIndex = -1;
  int rnxSampl = 0;
  zeqRinex* rinexWriter = nullptr;
  QDateTime recoveryWatchStart;
  QDateTime outageWatchStart;
  QDateTime pauseStart;
  QDateTime segmentStart;
  QDateTime lastGoodSegment;
  QMutex mutex;
  QFile* inputFile = nullptr;

 private:
  void setOfflineFailure(const QByteArray& text);
  mutable QMutex failureMutex;
  QByteArray offlineFailure_;
};

#endif
