#include "stream/zeqGetThread.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QMetaMethod>
#include <QStringList>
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
#include "ntrip/zeqTcpConnect.h"
#include "stream/zeqFileSource.h"
#include "stream/zeqNoEventLoop.h"
#include "stream/zeqSocketSource.h"

namespace {
const int kDefaultCasterPort = 2101;

// Formats are tried in this order, each looked for anywhere in the format
// text: a format naming both RTCM_2 and RTCM_3 is RTCM 2. A kind without a
// creator is reported like an unknown format.
struct DecoderKind {
  const char* formatKey;
  const char* description;
  GPSDecoder* (*create)(const QByteArray& staID, const std::shared_ptr<const zeqSettings>& settings);
};

GPSDecoder* createZeroDecoder(const QByteArray& staID,
                              const std::shared_ptr<const zeqSettings>& settings) {
  return new zeqZeroDecoder(QString::fromLatin1(staID), settings);
}

GPSDecoder* createRtcm2Decoder(const QByteArray& staID, const std::shared_ptr<const zeqSettings>&) {
  return new RTCM2Decoder(staID);
}

GPSDecoder* createRtigsDecoder(const QByteArray&, const std::shared_ptr<const zeqSettings>&) {
  return new RTIGSDecoder();
}

GPSDecoder* createRtcm3Decoder(const QByteArray& staID,
                               const std::shared_ptr<const zeqSettings>& settings) {
  return new RTCM3Decoder(QString::fromLatin1(staID), settings->messTypes,
                          zeqLatencyStats::intervalFromPerfIntr(settings->perfIntr));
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

zeqGetThread::zeqGetThread(const zeqStreamEntry& entry, std::shared_ptr<const zeqSettings> settings)
    : QThread(nullptr),
      mountPoint_(entry.url),
      staID_(entry.staID),
      baseStaID(entry.url.path().mid(1).toLatin1()),
      format_(entry.format.toLatin1()),
      latitude_(entry.latitude.toLatin1()),
      longitude_(entry.longitude.toLatin1()),
      nmea(entry.nmea.toLatin1()),
      settings(std::move(settings)) {
  readStreamSettings();
  source = std::make_unique<zeqSocketSource>(mountPoint_, latitude_, longitude_, nmea);
}

zeqGetThread::zeqGetThread(const QByteArray& fileName, const QByteArray& format,
                           std::shared_ptr<const zeqSettings> settings)
    : QThread(nullptr), format_(format), settings(std::move(settings)) {
  const QString name = QString::fromLocal8Bit(fileName);
  const QString nativeName = QDir::toNativeSeparators(name);
  const int sep = nativeName.lastIndexOf(QDir::separator());
  staID_ = nativeName.mid(sep + 1, 4).toLatin1();
  baseStaID = staID_;
  readStreamSettings();
  inspectionSegment_ = 0;

  auto input = std::make_unique<zeqFileSource>(name);
  if (!input->isOpen()) {
    setOfflineFailure("cannot open input file " + fileName);
  } else if (this->settings->rnxPath.isEmpty()) {
    setOfflineFailure("no RINEX path specified");
  }
  source = std::move(input);
}

zeqGetThread::~zeqGetThread() {
  // The owner asks and waits first; this only covers an owner that did not.
  // The members go in their declared order.
  zeqWait::requestStop(this);
  wait();
  // Qt deletes a thread's dispatcher when the thread ends: one that never
  // ran (its start failed, or an offline input did not open) still holds
  // its own.
  delete eventDispatcher();
}

void zeqGetThread::readStreamSettings() {
  // A connection belongs to the stream thread: released there, whatever the
  // body of run() left behind.
  connect(
      this, &QThread::finished, this,
      [this] {
        if (source) source->release();
      },
      Qt::DirectConnection);
  // Nothing in the thread uses an event loop; Qt's dispatcher would cost a
  // descriptor per stream.
  setEventDispatcher(new zeqNoEventLoop);

  timeOut = 20000;
  backoff.reset();
  backoffWait = [](int seconds) { return zeqWait::sleep(seconds * 1000); };

  inspectionSegment_ = zeqStreamMonitor::inspectionSegmentFromObsRate(settings->obsRate);
  adviseFail = settings->adviseFail;
  adviseReco = settings->adviseReco;
  makePause = settings->makePause;
  adviseScript = settings->adviseScript;
  adviseUnsetVariable = expandEnvironmentVariable(adviseScript);
  if (!adviseUnsetVariable.isEmpty()) adviseScript.clear();
  latencyInterval_ = zeqLatencyStats::intervalFromPerfIntr(settings->perfIntr);
  messTypes = settings->messTypes;
  rnxSampl = settings->rnxSampl;
  skeletonDownload.setProxy(settings->proxy);

  rinexWriter.reset();
  if (!settings->rnxPath.isEmpty()) {
    rinexWriter = std::make_unique<zeqRinex>(staID_, mountPoint_, format_, latitude_, longitude_,
                                             nmea, settings);
    rinexWriter->setLogSink([this](const QByteArray& line) { emit newMessage(line); });
    rinexWriter->setSkeletonSource(&skeletonDownload);
  }

  // Casters see the streams start 100 ms apart, in the order they were made;
  // each waits for its turn in its own thread, not here.
  startTurn = reserveStartTurn();
}

void zeqGetThread::setSettings(std::shared_ptr<const zeqSettings> given) {
  QMutexLocker locker(&settingsMutex);
  newSettings = std::move(given);
  settingsGiven.store(true, std::memory_order_release);
}

void zeqGetThread::takeNewSettings() {
  if (!settingsGiven.exchange(false, std::memory_order_acquire)) return;
  {
    QMutexLocker locker(&settingsMutex);
    settings = std::move(newSettings);
  }
  skeletonDownload.setProxy(settings->proxy);
  if (rinexWriter) rinexWriter->setSettings(settings);
  if (correctionFile) correctionFile->setSettings(settings);
  if (auto* zero = dynamic_cast<zeqZeroDecoder*>(decoder.get())) zero->setSettings(settings);
}

void zeqGetThread::slotNewEphGPS(gpsephemeris gpseph) {
  QMutexLocker locker(&mutex);
  // Only the RTCM 2 decoder keeps broadcast ephemerides (for its RTK
  // corrections, read while it decodes under the same mutex).
  if (auto* d = dynamic_cast<RTCM2Decoder*>(decoder.get())) d->storeEphemeris(gpseph);
}

QByteArray zeqGetThread::offlineFailure() const {
  QMutexLocker locker(&failureMutex);
  return offlineFailure_;
}

void zeqGetThread::setOfflineFailure(const QByteArray& text) {
  QMutexLocker locker(&failureMutex);
  if (offlineFailure_.isEmpty()) offlineFailure_ = text;
}

// ---------------------------------------------------------------------------
// Start-up step

int zeqGetThread::descriptorsNeeded(const zeqStreamEntry& entry, const zeqSettings& settings) {
  // The wake-up and the connection.
  int need = 2;
  // A host name is looked up in a helper that holds a descriptor while it
  // runs; the skeleton download asks the same host.
  const QString host = settings.proxy.host.isEmpty() ? entry.url.host() : settings.proxy.host;
  if (zeqTcpConnect::needsLookup(host)) need += 1;
  // A detached start of the script holds a pipe pair.
  if (!settings.adviseScript.isEmpty()) need += 2;
  const QByteArray format = entry.format.toLatin1();
  for (const DecoderKind& kind : decoderKinds) {
    if (!format.contains(kind.formatKey)) continue;
    const QByteArray key(kind.formatKey);
    if (key == "ZERO") {
      need += 1;  // the raw file
    } else {
      // A RINEX file opens beside the skeleton's download (and its end
      // lines' check); the script after a file starts once it is closed.
      if (!settings.rnxPath.isEmpty()) need += 2;
      if (key == "RTCM_3" && !settings.corrPath.isEmpty()) need += 1;
    }
    break;
  }
  return need;
}

std::unique_ptr<GPSDecoder> zeqGetThread::createDecoder() {
  for (const DecoderKind& kind : decoderKinds) {
    if (!format_.contains(kind.formatKey)) continue;
    if (!kind.create) break;
    emit newMessage("Get Data: " + staID_ + kind.description);
    std::unique_ptr<GPSDecoder> created(kind.create(staID_, settings));
    connectDecoder(created.get());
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
        QString::fromLatin1(staID_), settings,
        [this](const QByteArray& line) { emit newMessage(line); });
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
  } else if (auto* zero = dynamic_cast<zeqZeroDecoder*>(created)) {
    zero->setLogSink([this](const QByteArray& line) { emit newMessage(line); });
  }
}

zeqGetThread::InitResult zeqGetThread::initRun() {
  takeNewSettings();
  const zeqByteSource::Opening opening = source->open(timeOut, settings->proxy);
  connectFailure = opening.failure;
  if (!opening.connected) return Retry;

  const zeqCasterAnswer::Result& answer = opening.answer;
  switch (answer.kind) {
    case zeqCasterAnswer::Stream:
      break;
    case zeqCasterAnswer::Stopped:
      return Retry;
    case zeqCasterAnswer::Timeout:
      emit newMessage(staID_ + ": Response Timeout");
      return Retry;
    case zeqCasterAnswer::Wrong:
      // One log line: the answer without its line end (the log escapes
      // whatever else it holds).
      emit newMessage(staID_ + ": Wrong Caster Response: " + answer.text.trimmed());
      return Retry;
    case zeqCasterAnswer::Unauthorized: {
      // The caster's table names the network, whose record gives the
      // address where an account is requested.
      QStringList table;
      zeqSourceTable::fetchSourceTable(mountPoint_.host(), mountPoint_.port(kDefaultCasterPort),
                                       table, true, settings->proxy);
      if (zeqWait::stopRequested()) return Retry;
      const QString network = zeqSourceTable::streamField(table, QString::fromLatin1(baseStaID), 7);
      const QString address = zeqSourceTable::networkField(table, network, 7);
      emit newMessage(staID_ + ": Caster Response: " + answer.text.trimmed() +
                      "          Adjust User-ID and Password Register, see          " +
                      address.toLatin1());
      return GiveUp;
    }
  }

  if (!decoder) {
    std::unique_ptr<GPSDecoder> created = createDecoder();
    if (!created) {
      // Read offline only.
      setOfflineFailure("Uknown data format");
      return GiveUp;
    }
    QMutexLocker locker(&mutex);
    decoder = std::move(created);
  }
  return Ready;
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
  const InitResult first = initRun();
  if (first == GiveUp) {
    running = false;
  } else if (first == Retry) {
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

  monitor.reset();
}

void zeqGetThread::connectNotify(const QMetaMethod& signal) {
  // Never taken back: a disconnection may not ask what is left connected.
  if (signal == QMetaMethod::fromSignal(&zeqGetThread::newBytes)) bytesTaken = true;
}

bool zeqGetThread::runPass(zeqLatencyStats& latency, bool& wrongEpochReported) {
  if (source->lost()) {
    emit newMessage(staID_ + ": Socket not connected, reconnecting");
    return reconnectWithBackoff();
  }
  // Left by a pass cut short.
  decoder->decodedObs.clear();

  switch (source->read(readBuffer, timeOut)) {
    case zeqByteSource::Bytes:
      break;
    case zeqByteSource::Closed:
      return true;  // the next pass reconnects
    case zeqByteSource::Timeout:
      emit newMessage(staID_ + ": Data Timeout, reconnecting");
      return reconnectWithBackoff();
    case zeqByteSource::Stopped:
      return false;
    case zeqByteSource::End:
      std::fputs("no more data\n", stdout);
      std::fflush(stdout);
      if (!source->endFailure().isEmpty()) setOfflineFailure(source->endFailure());
      return false;
  }
  if (bytesTaken.load(std::memory_order_relaxed)) {
    emit newBytes(staID_, static_cast<double>(readBuffer.size()));
  }
  // Only a connection that delivers ends the back-off.
  reconnectedWithoutData = false;
  backoff.reset();
  // Options re-read while the stream waited apply to what these bytes give.
  takeNewSettings();
  decodeBytes(readBuffer);
  monitor->recoveryCheck();

  reportTypesAndAntenna();
  handOutObservations(latency, wrongEpochReported);
  return true;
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
  // The accepted observations close up in the decoder's list, in their
  // order, and the list leaves as the pass's batch.
  std::vector<t_obs>& decoded = decoder->decodedObs;
  const bool online = source->live();
  std::size_t kept = 0;
  bool firstIsFirstObs = false;
  // A pass takes microseconds: its observations are checked against one
  // reading of the clock.
  int week = 0;
  double seconds = 0;
  if (online && !decoded.empty()) currentGpsWeekAndSeconds(week, seconds);
  for (std::size_t i = 0; i < decoded.size(); ++i) {
    const t_obsInternal& data = decoded[i].obsData;

    if (online) {
      const zeqEpochCheck epoch = zeqEpochCheck::check(data.GPSWeek, data.GPSWeeks, week, seconds);
      if (!epoch.accepted) {
        if (!wrongEpochReported) {
          emit newMessage(staID_ + ": Wrong observation epoch(s)");
          wrongEpochReported = true;
        }
        continue;
      }
      wrongEpochReported = false;
      const QByteArray report = latency.addEpoch(data.GPSWeeks, epoch.seconds);
      if (!report.isEmpty()) emit newMessage(report);
    }

    long iSec = 0;
    if (rinexWriter && wholeSecond(data.GPSWeeks, iSec)) {
      const long T = data.GPSWeek * kSecondsPerWeek + iSec;
      if (rnxSampl == 0 || iSec % rnxSampl == 0) rinexWriter->bufferObservation(decoded[i]);
      rinexWriter->writeBufferedEpoch(T);
    }

    if (kept == 0) firstIsFirstObs = i == 0;
    if (kept != i) decoded[kept] = decoded[i];
    ++kept;
  }
  decoded.erase(decoded.begin() + std::ptrdiff_t(kept), decoded.end());
  if (rinexWriter) rinexWriter->endOfPass();
  if (decoded.empty()) return;

  if (!observationSink) {
    for (std::size_t i = 0; i < decoded.size(); ++i) {
      emit newObs(staID_, i == 0 && firstIsFirstObs, decoded[i]);
    }
    decoded.clear();
    return;
  }
  zeqObsBatch batch;
  batch.staID = staID_;
  batch.firstIsFirstObs = firstIsFirstObs;
  batch.observations = std::move(decoded);
  observationSink(batch);
  // The next pass fills the room of a batch the caster is done with.
  decoded = std::move(batch.observations);
  decoded.clear();
}

bool zeqGetThread::reconnectWithBackoff() {
  if (rinexWriter) rinexWriter->markReconnected();
  if (monitor) monitor->reconnectionEntered();
  // A reconnection whose connection ended before any data came failed as
  // surely as a refused one: a caster that answers and closes at once is
  // not asked again every second.
  if (reconnectedWithoutData) backoff.attemptFailed();
  for (;;) {
    source->release();
    if (!backoffWait(backoff.delaySeconds()) || zeqWait::stopRequested()) return false;
    if (initRun() == Ready) break;
    if (zeqWait::stopRequested()) return false;
    if (monitor) monitor->attemptFailed();
    backoff.attemptFailed();
  }
  if (monitor) monitor->reconnected();
  reconnectedWithoutData = true;
  return true;
}
