#include "stream/zeqGetThread.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStringList>
#include <QTcpSocket>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/GPSDecoder.h"
#include "core/cFormat.h"
#include "core/gnssConstants.h"
#include "core/gpsTime.h"
#include "stream/zeqEpochCheck.h"
#include "core/zeqHelpers.h"
#include "core/zeqLatencyStats.h"
#include "stream/zeqMessageTypeScan.h"
#include "ntrip/zeqSourceTable.h"
#include "stream/zeqStreamMonitor.h"
#include "core/zeqWait.h"
#include "decoders/raw/zeqZeroDecoder.h"
#include "decoders/rtcm2/RTCM2Decoder.h"
#include "decoders/rtcm3/RTCM3Decoder.h"
#include "decoders/rtigs/RTIGSDecoder.h"
#include "files/zeqCorrectionFile.h"
#include "files/zeqRinex.h"
#include "ntrip/zeqCasterAnswer.h"
#include "ntrip/zeqNtripRequest.h"
#include "stream/zeqNoEventLoop.h"

namespace {
const int kDefaultCasterPort = 2101;
// What one pass reads of a recorded file at most.
const qint64 kOfflineReadBytes = 64 * 1024;

// Formats are tried in this order, each looked for anywhere in the format
// text: a format naming both RTCM_2 and RTCM_3 is RTCM 2. A kind without a
// creator is reported like an unknown format.
struct DecoderKind {
  const char* formatKey;
  const char* description;
  GPSDecoder* (*create)(zeqGetThread* thread, const QByteArray& staID);
};

GPSDecoder* createZeroDecoder(zeqGetThread* thread, const QByteArray& staID) {
  auto* decoder = new zeqZeroDecoder(QString::fromLatin1(staID));
  decoder->setLogSink([thread](const QByteArray& line) { emit thread->newMessage(line); });
  return decoder;
}

GPSDecoder* createRtcm2Decoder(zeqGetThread*, const QByteArray& staID) {
  return new RTCM2Decoder(staID);
}

GPSDecoder* createRtigsDecoder(zeqGetThread*, const QByteArray&) { return new RTIGSDecoder(); }

GPSDecoder* createRtcm3Decoder(zeqGetThread*, const QByteArray& staID) {
  return new RTCM3Decoder(QString::fromLatin1(staID));
}

const DecoderKind decoderKinds[] = {
    {"RTCM_2", " in RTCM 2.x format", createRtcm2Decoder},
    {"RTCM_3", " in RTCM 3.x format", createRtcm3Decoder},
    {"RTIGS", " in RTIGS format", createRtigsDecoder},
    {"ZERO", " in original format", createZeroDecoder},
};

// The moment a new stream may start: 100 ms after the one made before it.
QDeadlineTimer reserveStartTurn() {
  static QMutex mutex;
  static QDeadlineTimer next;
  QMutexLocker locker(&mutex);
  const QDeadlineTimer now = QDeadlineTimer::current();
  const QDeadlineTimer turn = next.deadlineNSecs() > now.deadlineNSecs() ? next : now;
  next = turn + 100;
  return turn;
}

// Whole second of the week of an epoch, or false when the epoch is no
// usable time (not a number, or far beyond any week).
bool wholeSecond(double seconds, long& out) {
  if (!std::isfinite(seconds) || std::fabs(seconds) > 1e9) return false;
  out = static_cast<long>(std::floor(seconds + 0.5));
  return true;
}
}  // namespace

// ---------------------------------------------------------------------------
// Construction and teardown

zeqGetThread::zeqGetThread(const QUrl& mountPoint, const QByteArray& format,
                           const QByteArray& latitude, const QByteArray& longitude,
                           const QByteArray& nmea, int mountPointIndex)
    : QThread(nullptr),
      mountPoint_(mountPoint),
      format_(format),
      latitude_(latitude),
      longitude_(longitude),
      nmea(nmea),
      mountPointIndex(mountPointIndex) {
  staID_ = mountPoint.path().mid(1).toLatin1();
  readStreamSettings();
}

zeqGetThread::zeqGetThread(const QByteArray& fileName, const QByteArray& format)
    : QThread(nullptr), format_(format) {
  const QString name = QString::fromLocal8Bit(fileName);
  const QString nativeName = QDir::toNativeSeparators(name);
  const int sep = nativeName.lastIndexOf(QDir::separator());
  staID_ = nativeName.mid(sep + 1, 4).toLatin1();
  // An empty path of a stream-list entry must not number the offline stream.
  mountPointIndex = 0;
  readStreamSettings();
  inspectionSegment_ = 0;

  inputFile = new QFile(name);
  if (!inputFile->open(QIODevice::ReadOnly)) {
    setOfflineFailure("cannot open input file " + fileName);
  } else if (QSettings().value(QStringLiteral("rnxPath")).toString().isEmpty()) {
    setOfflineFailure("no RINEX path specified");
  }
}

zeqGetThread::~zeqGetThread() {
  // The owner asks and waits first; this only covers an owner that did not.
  zeqWait::requestStop(this);
  wait();
  if (socket) {
    // A socket made by initRun in the calling thread (no thread was run);
    // the thread releases its own before it ends.
    socket->close();
    delete socket;
    socket = nullptr;
  }
  delete decoder;
  // After the decoder: the writer's destructor writes the epochs it holds.
  delete rinexWriter;
  delete inputFile;
}

void zeqGetThread::readStreamSettings() {
  // The socket belongs to the stream thread: release it there, whatever the
  // body of run() left behind.
  connect(this, &QThread::finished, this, [this] { releaseSocket(); }, Qt::DirectConnection);
  // Nothing in the thread uses an event loop; Qt's dispatcher would cost a
  // descriptor per stream.
  setEventDispatcher(new zeqNoEventLoop);

  decoder = nullptr;
  socket = nullptr;
  timeOut = 20000;
  backoff.reset();
  backoffWait = [](int seconds) { return zeqWait::sleep(seconds * 1000); };
  baseStaID = staID_;

  QSettings settings;

  const QStringList entries = settings.value(QStringLiteral("mountPoints")).toStringList();
  const QString ownPath = mountPoint_.path();
  int earlier = 0;
  for (int i = 0; i < entries.size(); ++i) {
    const QStringList parts = entries.at(i).split(QLatin1Char(' '));
    if (parts.size() < 2) continue;
    if (QUrl(parts.at(0)).path() != ownPath) continue;
    if (i < mountPointIndex || mountPointIndex < 0) ++earlier;
  }
  if (earlier > 0) {
    staID_ = staID_.left(staID_.size() - 1) + QByteArray::number(earlier);
  }

  inspectionSegment_ = zeqStreamMonitor::inspectionSegmentFromObsRate(settings.value(QStringLiteral("obsRate")).toString());
  adviseFail = settings.value(QStringLiteral("adviseFail")).toInt();
  adviseReco = settings.value(QStringLiteral("adviseReco")).toInt();
  makePause = settings.value(QStringLiteral("makePause")).toInt() == 2;
  adviseScript = settings.value(QStringLiteral("adviseScript")).toString();
  adviseUnsetVariable = expandEnvironmentVariable(adviseScript);
  if (!adviseUnsetVariable.isEmpty()) adviseScript.clear();
  latencyInterval_ = zeqLatencyStats::intervalFromPerfIntr(settings.value(QStringLiteral("perfIntr")).toString());
  messTypes = settings.value(QStringLiteral("messTypes")).toString();
  rnxSampl = settings.value(QStringLiteral("rnxSampl")).toInt();

  rinexWriter = nullptr;
  if (!settings.value(QStringLiteral("rnxPath")).toString().isEmpty()) {
    rinexWriter = new zeqRinex(staID_, mountPoint_, format_, latitude_, longitude_, nmea);
    rinexWriter->setLogSink([this](const QByteArray& line) { emit newMessage(line); });
    rinexWriter->setSkeletonSource(&skeletonDownload);
  }

  // Casters see the streams start 100 ms apart, in the order they were made;
  // each waits for its turn in its own thread, not here.
  startTurn = reserveStartTurn();
}

void zeqGetThread::slotNewEphGPS(gpsephemeris gpseph) {
  QMutexLocker locker(&mutex);
  // Only the RTCM 2 decoder keeps broadcast ephemerides (for its RTK
  // corrections, read while it decodes under the same mutex).
  if (auto* d = dynamic_cast<RTCM2Decoder*>(decoder)) d->storeEphemeris(gpseph);
}

QByteArray zeqGetThread::offlineFailure() const {
  QMutexLocker locker(&failureMutex);
  return offlineFailure_;
}

void zeqGetThread::setOfflineFailure(const QByteArray& text) {
  QMutexLocker locker(&failureMutex);
  if (offlineFailure_.isEmpty()) offlineFailure_ = text;
}

void zeqGetThread::releaseSocket() {
  if (!socket || socket->thread() != QThread::currentThread()) return;
  socket->close();
  delete socket;
  socket = nullptr;
}


// ---------------------------------------------------------------------------
// Request

QTcpSocket* zeqGetThread::openStreamConnection(const QUrl& url, const QByteArray& latitude,
                                               const QByteArray& longitude, const QByteArray& nmea,
                                               int timeOut, QString& msg) {
  return zeqNtripRequest::openConnection(url, latitude, longitude, nmea, timeOut, msg);
}

// ---------------------------------------------------------------------------
// Start-up step

int zeqGetThread::descriptorsNeeded(const QByteArray& format, bool rinexPath, bool correctionPath) {
  int files = 0;
  for (const DecoderKind& kind : decoderKinds) {
    if (!format.contains(kind.formatKey)) continue;
    const QByteArray key(kind.formatKey);
    if (key == "ZERO") {
      files = 1;
    } else {
      files = (rinexPath ? 1 : 0) + (key == "RTCM_3" && correctionPath ? 1 : 0);
    }
    break;
  }
  return 2 + 2 + files;
}

GPSDecoder* zeqGetThread::createDecoder() {
  for (const DecoderKind& kind : decoderKinds) {
    if (!format_.contains(kind.formatKey)) continue;
    if (!kind.create) break;
    emit newMessage("Get Data: " + staID_ + kind.description);
    GPSDecoder* created = kind.create(this, staID_);
    connectDecoder(created);
    return created;
  }
  emit newMessage(staID_ + ": Unknown data format " + format_);
  return nullptr;
}

void zeqGetThread::connectDecoder(GPSDecoder* created) {
  // Direct: everything a decoder sends leaves this thread through the
  // stream's own signals, so that nothing waits in an event queue of this
  // object when it is deleted.
  if (auto* rtcm3 = dynamic_cast<RTCM3Decoder*>(created)) {
    connect(rtcm3, &RTCM3Decoder::newMessage, this, &zeqGetThread::newMessage, Qt::DirectConnection);
    connect(rtcm3, &RTCM3Decoder::newGPSEph, this, &zeqGetThread::newGPSEph, Qt::DirectConnection);
    connect(rtcm3, &RTCM3Decoder::newGlonassEph, this, &zeqGetThread::newGlonassEph,
            Qt::DirectConnection);
    correctionFile = std::make_unique<zeqCorrectionFile>(
        QString::fromLatin1(staID_), [this](const QByteArray& line) { emit newMessage(line); });
    if (correctionFile->enabled()) {
      zeqCorrectionFile* file = correctionFile.get();
      connect(rtcm3, &RTCM3Decoder::newCorrLine, this,
              [file](const QString& line, const QString&, long) { file->write(line); },
              Qt::DirectConnection);
    }
    connect(rtcm3, &RTCM3Decoder::newCorrLine, this, &zeqGetThread::newCorrLine,
            Qt::DirectConnection);
  } else if (auto* rtigs = dynamic_cast<RTIGSDecoder*>(created)) {
    connect(&rtigs->ephemerisSender(), &ephSenderRTIGS::newGPSEph, this, &zeqGetThread::newGPSEph,
            Qt::DirectConnection);
  }
}

int zeqGetThread::initRun() {
  if (!inputFile) {
    releaseSocket();  // normally done by the reconnection already
    QString notes;
    socket = openStreamConnection(mountPoint_, latitude_, longitude_, nmea, timeOut, notes);
    connectFailure = notes.trimmed().toUtf8();
    if (!socket) return -1;

    const zeqCasterAnswer::Result answer = zeqCasterAnswer::read(socket, timeOut);
    switch (answer.kind) {
      case zeqCasterAnswer::Stream:
        break;
      case zeqCasterAnswer::Stopped:
        return -1;
      case zeqCasterAnswer::Timeout:
        emit newMessage(staID_ + ": Response Timeout");
        return -1;
      case zeqCasterAnswer::Wrong:
        // One log line: the answer without its line end (the log escapes
        // whatever else it holds).
        emit newMessage(staID_ + ": Wrong Caster Response: " + answer.text.trimmed());
        return -1;
      case zeqCasterAnswer::Unauthorized: {
        // The caster's table names the network, whose record gives the
        // address where an account is requested.
        QStringList table;
        zeqSourceTable::fetchSourceTable(mountPoint_.host(), mountPoint_.port(kDefaultCasterPort),
                                         table, true);
        if (zeqWait::stopRequested()) return -1;
        const QString network = zeqSourceTable::streamField(table, QString::fromLatin1(baseStaID), 7);
        const QString address = zeqSourceTable::networkField(table, network, 7);
        emit newMessage(staID_ + ": Caster Response: " + answer.text.trimmed() +
                        "          Adjust User-ID and Password Register, see          " +
                        address.toLatin1());
        return 1;
      }
    }
  }

  if (!decoder) {
    GPSDecoder* created = createDecoder();
    if (!created) {
      if (inputFile) setOfflineFailure("Uknown data format");
      return 1;
    }
    QMutexLocker locker(&mutex);
    decoder = created;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Read and decode loop

void zeqGetThread::run() {
  if (!zeqWait::sleep(int(startTurn.remainingTime()))) return;

  zeqStreamMonitor::Settings watch;
  watch.inspectionSegment = inspectionSegment_;
  watch.adviseFail = adviseFail;
  watch.adviseReco = adviseReco;
  watch.makePause = makePause;
  watch.adviseScript = adviseScript;
  // The script starts without the stream's mutex: nothing it guards is
  // touched there, and the decoding must not wait for a process start.
  monitor = std::make_unique<zeqStreamMonitor>(staID_, watch, monitorClock ? *monitorClock : realClock);
  monitor->setLogSink([this](const QByteArray& line) { emit newMessage(line); });
  if (!adviseUnsetVariable.isEmpty()) {
    emit newMessage(staID_ + ": " + unsetVariableMessage(adviseUnsetVariable) +
                    ": adviseScript not started");
  }
  monitor->threadStarted();

  zeqLatencyStats latency(zeqLatencyStats::Observations, staID_, latencyInterval_);
  bool wrongEpochReported = false;

  bool running = true;
  const int first = initRun();
  if (first == 1) {
    running = false;
  } else if (first != 0) {
    if (zeqWait::stopRequested()) {
      running = false;
    } else {
      emit newMessage(staID_ + ": initRun failed, reconnecting" +
                      (connectFailure.isEmpty() ? QByteArray() : ": " + connectFailure));
      running = reconnectWithBackoff();
    }
  }
  if (running) monitor->setUpPauses();

  while (running && !zeqWait::stopRequested()) running = runPass(latency, wrongEpochReported);

  if (decoder) deleteListedObservations();
  monitor.reset();
}

bool zeqGetThread::runPass(zeqLatencyStats& latency, bool& wrongEpochReported) {
  if (!replaceLostConnection()) return false;
  deleteListedObservations();

  qint64 nBytes = 0;
  if (!waitForBytes(nBytes)) return false;
  if (nBytes == 0) return true;  // closed while waiting: the next pass reconnects
  if (nBytes < 0) {
    emit newMessage(staID_ + ": Data Timeout, reconnecting");
    return reconnectWithBackoff();
  }
  // The buffer keeps its capacity from pass to pass.
  if (!readBytes(nBytes, readBuffer)) return false;
  emit newBytes(staID_, static_cast<double>(readBuffer.size()));
  // Only a connection that delivers ends the back-off.
  reconnectedWithoutData = false;
  backoff.reset();
  decodeBytes(readBuffer);
  monitor->recoveryCheck();

  reportTypesAndAntenna();
  handOutObservations(latency, wrongEpochReported);
  return true;
}

bool zeqGetThread::replaceLostConnection() {
  // A connection that is gone is replaced once its buffered bytes are read.
  if (inputFile || !socket || socket->state() == QAbstractSocket::ConnectedState ||
      socket->bytesAvailable() > 0) {
    return true;
  }
  emit newMessage(staID_ + ": Socket not connected, reconnecting");
  return reconnectWithBackoff();
}

bool zeqGetThread::waitForBytes(qint64& nBytes) {
  if (inputFile) {
    nBytes = kOfflineReadBytes;
    return true;
  }
  nBytes = -1;
  if (!socket) return true;
  if (socket->bytesAvailable() == 0) zeqWait::forReadyRead(socket, timeOut);
  if (zeqWait::stopRequested()) return false;
  const qint64 waiting = socket->bytesAvailable();
  if (waiting > 0) {
    nBytes = waiting;
  } else if (socket->state() != QAbstractSocket::ConnectedState) {
    nBytes = 0;
  }
  return true;
}

bool zeqGetThread::readBytes(qint64 nBytes, QByteArray& buffer) {
  if (!inputFile) {
    // The socket hands over what it holds without a copy.
    buffer = socket->read(nBytes);
    return true;
  }
  buffer.resize(static_cast<int>(nBytes));
  const qint64 got = inputFile->read(buffer.data(), buffer.size());
  if (got > 0) {
    buffer.resize(static_cast<int>(got));
    return true;
  }
  std::fputs("no more data\n", stdout);
  std::fflush(stdout);
  if (got < 0) {
    setOfflineFailure("cannot read input file " + inputFile->fileName().toLocal8Bit() + ": " +
                      inputFile->errorString().toLocal8Bit());
  }
  return false;
}

void zeqGetThread::decodeBytes(const QByteArray& buffer) {
  if (!monitor->decodeWanted()) return;
  int result = -1;
  {
    // The mutex guards the decoder's ephemeris store only.
    QMutexLocker locker(&mutex);
    std::vector<std::string> errors;
    result = decoder->decode(buffer.constData(), static_cast<int>(buffer.size()), errors);
  }
  monitor->decodeFinished(result);
}

void zeqGetThread::reportTypesAndAntenna() {
  const zeqMessageTypeScan::Result scan = zeqMessageTypeScan::scan(staID_, messTypes, *decoder);
  decoder->decodedTypes.clear();
  decoder->antennaDescriptors.clear();
  decoder->antennaPositions.clear();
  for (const QByteArray& line : scan.lines) emit newMessage(line);
  for (const zeqMessageTypeScan::AntennaCoordinate& pos : scan.positions) {
    emit newAntCrd(staID_, pos.xx, pos.yy, pos.zz, pos.antType);
  }
}

void zeqGetThread::handOutObservations(zeqLatencyStats& latency, bool& wrongEpochReported) {
  // Each observation leaves the decoder's list before it is handed on, so
  // that the list only ever holds what the stream still owns.
  const bool online = !inputFile;
  bool firstObs = true;
  zeqObsBatch batch;
  if (observationSink) {
    batch.staID = staID_;
    batch.observations.reserve(std::size_t(decoder->decodedObs.size()));
  }
  for (int i = 0; i < decoder->decodedObs.size(); ++i) {
    const p_obs obs = decoder->decodedObs[i];
    decoder->decodedObs[i] = p_obs();
    const bool first = firstObs;
    firstObs = false;
    if (obs.isNull()) continue;
    t_obsInternal& data = obs->obsData;

    if (online) {
      int week = 0;
      double seconds = 0;
      currentGpsWeekAndSeconds(week, seconds);
      const zeqEpochCheck epoch = zeqEpochCheck::check(data.GPSWeek, data.GPSWeeks, week, seconds);
      if (!epoch.accepted) {
        if (!wrongEpochReported) {
          emit newMessage(staID_ + ": Wrong observation epoch(s)");
          wrongEpochReported = true;
        }
        delete obs.data();
        continue;
      }
      wrongEpochReported = false;
      const QByteArray report = latency.addEpoch(data.GPSWeeks, epoch.seconds);
      if (!report.isEmpty()) emit newMessage(report);
    }

    long iSec = 0;
    if (rinexWriter && wholeSecond(data.GPSWeeks, iSec)) {
      const long T = data.GPSWeek * kSecondsPerWeek + iSec;
      if (rnxSampl == 0 || iSec % rnxSampl == 0) rinexWriter->bufferObservation(obs);
      rinexWriter->writeBufferedEpoch(T);
    }

    obs->ownershipState = 1;
    if (observationSink) {
      if (batch.observations.empty()) batch.firstIsFirstObs = first;
      batch.observations.push_back(obs.data());
    } else {
      emit newObs(staID_, first, obs);
    }
  }
  decoder->decodedObs.clear();
  if (!batch.observations.empty()) observationSink(std::move(batch));
}

void zeqGetThread::deleteListedObservations() { decoder->deleteHeldObservations(); }

bool zeqGetThread::reconnectWithBackoff() {
  if (rinexWriter) rinexWriter->markReconnected();
  if (monitor) monitor->reconnectionEntered();
  // A reconnection whose connection ended before any data came failed as
  // surely as a refused one: a caster that answers and closes at once is
  // not asked again every second.
  if (reconnectedWithoutData) backoff.attemptFailed();
  for (;;) {
    releaseSocket();
    if (!backoffWait(backoff.delaySeconds()) || zeqWait::stopRequested()) return false;
    if (initRun() == 0) break;
    if (zeqWait::stopRequested()) return false;
    if (monitor) monitor->attemptFailed();
    backoff.attemptFailed();
  }
  if (monitor) monitor->reconnected();
  reconnectedWithoutData = true;
  return true;
}
