#include "app/zeqCaster.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cmath>

#include "core/gnssConstants.h"
#include "core/gpsTime.h"
#include "core/zeqDescriptors.h"
#include "core/zeqIntervalText.h"
#include "app/zeqApp.h"
#include "app/zeqAsciiRecord.h"
#include "app/zeqAsciiWriter.h"
#include "stream/zeqGetThread.h"
#include "core/zeqHelpers.h"
#include "core/zeqOutputFile.h"
#include "app/zeqPortServer.h"
#include "core/zeqWait.h"

namespace {
// A stream stops within 250 ms of its stop request; the caster waits a little
// longer for all of them together before it gives up waiting.
const int kStopWaitMs = 1000;
// Descriptors kept for the main thread beyond those it holds at a read: the
// log, ASCII and navigation files, the four ports with their clients,
// settings and script starts.
const int kMainThreadReserve = 64;
// The longest the main thread makes streams before the event loop runs
// again: a list of thousands is started in slices.
const int kStartSliceMs = 10;
// And sleeps between the slices: the streams wait for their turns anyway.
const int kStartPauseMs = 10;
// While batches keep coming, the inbox is taken again after this pause: a
// burst of thousands of streams costs a few wake-ups, and the main thread
// sleeps between its takes.
const int kInboxPauseMs = 10;

const QByteArray kBegObs("BEGOBS");

}  // namespace

zeqCaster::zeqCaster(const QString& outFileName, int port)
    : epochs([this](qint64, const std::vector<t_obs>& epoch) { writeEpoch(epoch); }),
      inbox(std::make_shared<zeqObsInbox>([this] {
        QMetaObject::invokeMethod(this, [this] { deliverInbox(); }, Qt::QueuedConnection);
      })) {
  // Direct: the ASCII file's writer thread says its failures too, and the
  // log takes a line from any thread.
  if (zeqApp* app = zeqApp::instance()) {
    connect(this, &zeqCaster::newMessage, app, &zeqApp::slotMessage, Qt::DirectConnection);
  }
  registerObservationMetaType();
  startTimer = new QTimer(this);
  startTimer->setSingleShot(true);
  connect(startTimer, &QTimer::timeout, this,
          [this] { startPendingStreams(QDeadlineTimer(kStartSliceMs)); });
  inboxTimer = new QTimer(this);
  inboxTimer->setSingleShot(true);
  connect(inboxTimer, &QTimer::timeout, this, &zeqCaster::deliverInbox);
  const std::shared_ptr<const zeqSettings> settings = zeqApp::settings();
  if (!outFileName.isEmpty()) {
    QString name = outFileName;
    const QString unset = expandEnvironmentVariable(name);
    const bool append = settings->appendFiles;
    auto file = std::make_unique<zeqOutputFile>("zeqCaster: ");
    file->setLogSink([this](const QByteArray& line) { emit newMessage(line); });
    if (!unset.isEmpty()) {
      file->refuse(unsetVariableMessage(unset));
    } else {
      file->open(name, append ? zeqOutputFile::Append : zeqOutputFile::Truncate);
    }
    asciiWriter = std::make_unique<zeqAsciiWriter>(std::move(file));
  }
  syncPort = port;
  if (syncPort != 0) {
    syncServer = new zeqPortServer(zeqPortServer::kDefaultMaxPendingBytes, this);
    syncServer->setLogSink([this](const QByteArray& line) { emit newMessage(line); },
                           "zeqCaster: sync port");
    // An epoch of thousands of streams is larger than the cap.
    syncServer->setDropRule(zeqPortServer::DropRule::BeforeWrite);
    if (syncPort < 0 || syncPort > 65535 || !syncServer->listen(quint16(syncPort))) emit newMessage("zeqCaster: cannot listen on sync port");
    connect(syncServer, &zeqPortServer::newClient, this, [this](QTcpSocket*) {
      emit newMessage(QByteArray("New Connection # ") + QByteArray::number(syncServer->clientCount()));
    });
  }
  const int uPort = settings->outUPort;
  if (uPort != 0) {
    usyncServer = new zeqPortServer(zeqPortServer::kDefaultMaxPendingBytes, this);
    usyncServer->setLogSink([this](const QByteArray& line) { emit newMessage(line); },
                            "zeqCaster: usync port");
    if (uPort < 0 || uPort > 65535 || !usyncServer->listen(quint16(uPort))) emit newMessage("zeqCaster: cannot listen on usync port");
    connect(usyncServer, &zeqPortServer::newClient, this, [this](QTcpSocket*) {
      emit newMessage(QByteArray("New Connection (usync) # ") +
                      QByteArray::number(usyncServer->clientCount()));
    });
  }
}

zeqCaster::~zeqCaster() {
  stopAll();
  inbox->close();
}

namespace {
// Streams that had not ended when they were stopped; deleted once they have.
QList<zeqGetThread*>& lateStreams() {
  static QList<zeqGetThread*> streams;
  return streams;
}
}  // namespace

void zeqCaster::retireLateStream(zeqGetThread* t) {
  lateStreams().append(t);
  // The thread is the context: the handler never outlives it.
  connect(t, &QThread::finished, t, [t] {
    if (lateStreams().removeOne(t)) t->deleteLater();
  });
}

int zeqCaster::waitForLateStreams(int msecs) {
  QDeadlineTimer deadline(msecs);
  const QList<zeqGetThread*> late = lateStreams();
  lateStreams().clear();
  for (zeqGetThread* t : late) t->wait(deadline);
  int running = 0;
  for (zeqGetThread* t : late) {
    if (t->isFinished()) {
      delete t;  // writes and closes its RINEX file
    } else {
      ++running;  // never deleted while it runs; ends with the process
    }
  }
  return running;
}

void zeqCaster::deliverPosted() {
  // The streams' observations straight from the inbox, then only what was
  // posted to the caster and to the application: nothing else runs from
  // here, so no handler can reach a caster being stopped.
  deliverInbox();
  QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
  if (zeqApp* app = zeqApp::instance()) QCoreApplication::sendPostedEvents(app, QEvent::MetaCall);
}

void zeqCaster::stopThreads(const QList<zeqGetThread*>& threads) {
  for (zeqGetThread* t : threads) streamDescriptors -= streamNeeds.take(t);
  for (zeqGetThread* t : threads) zeqWait::requestStop(t);
  QDeadlineTimer deadline(kStopWaitMs);
  for (zeqGetThread* t : threads) t->wait(deadline);
  // Observations, ephemeris and messages the streams sent before they ended.
  deliverPosted();
  for (zeqGetThread* t : threads) {
    if (t->isFinished()) {
      delete t;
    } else {
      emit newMessage(t->staID() + ": stream did not stop in time");
      t->disconnect(this);
      retireLateStream(t);
    }
  }
}

void zeqCaster::stopAll() {
  if (stopped) return;
  if (rereadTimer) rereadTimer->stop();
  startTimer->stop();
  pendingStreams.clear();
  pendingSettings.reset();
  const QList<zeqGetThread*> threads = streamThreads;
  streamThreads.clear();
  waitingStreams = 0;
  // Everything the streams sent goes through the epoch buffer first.
  stopThreads(threads);
  stopped = true;
  epochs.flushAll();
  // Writes what waits for the file, then closes it.
  asciiWriter.reset();
  delete syncServer;
  syncServer = nullptr;
  delete usyncServer;
  usyncServer = nullptr;
}

bool zeqCaster::addStreamThread(zeqGetThread* thread, int descriptors) {
  registerObservationMetaType();
  // Each decoding pass in one go; the inbox outlives the caster as long as
  // a stream still holds it.
  std::shared_ptr<zeqObsInbox> box = inbox;
  if (asciiWriter || syncServer || usyncServer) {
    thread->setObservationSink([box](zeqObsBatch& batch) { box->post(batch); });
  } else {
    // No file or port takes observations: a pass's batch ends where it was
    // made, and nothing is buffered here for epochs nobody reads.
    thread->setObservationSink([](zeqObsBatch& batch) { batch.observations.clear(); });
  }
  if (zeqApp* app = zeqApp::instance()) app->connectStream(thread);
  streamThreads.append(thread);
  thread->start();
  if (!thread->isRunning() && !thread->isFinished()) {
    // The host has no thread left for it (Qt said why on standard error).
    streamThreads.removeLast();
    delete thread;
    return false;
  }
  streamNeeds.insert(thread, descriptors);
  streamDescriptors += descriptors;
  return true;
}

QList<QByteArray> zeqCaster::staIDs() const {
  QList<QByteArray> ids;
  ids.reserve(streamThreads.size());
  for (const zeqGetThread* t : streamThreads) ids << t->staID();
  return ids;
}

int zeqCaster::freeDescriptors() {
  const int open = zeqDescriptors::openCount();
  if (streamThreads.isEmpty()) baseDescriptors = open;
  const int base = std::max(baseDescriptors, open - streamDescriptors);
  return zeqDescriptors::limit() - kMainThreadReserve - base - streamDescriptors;
}

void zeqCaster::slotReadMountPoints() {
  if (stopped) return;
  // The options may have changed: read again, for the caster, the
  // application and the running streams alike.
  zeqApp::rereadSettings();
  applyMountPoints();
}

void zeqCaster::applyMountPoints() {
  if (stopped) return;
  // The read shares the first slice: after a long list's read the event
  // loop has its turn once the first stream is made.
  const QDeadlineTimer firstSlice(kStartSliceMs);
  const std::shared_ptr<const zeqSettings> settings = zeqApp::settings();
  epochs.setSamplingInterval(settings->binSampl);
  epochs.setWaitSeconds(settings->waitTime);

  // Each mountpoint once, whether it runs (or is to be made) and whether
  // this read lists it: one lookup an entry.
  enum : quint8 { kRuns = 1, kListed = 2 };
  QHash<QUrl, quint8> known;
  known.reserve(qsizetype(settings->streams.streams().size()) + streamThreads.size());
  for (zeqGetThread* t : streamThreads) {
    t->setSettings(settings);
    known.insert(t->mountPoint(), kRuns);
  }
  // Streams of an earlier read not made yet are this read's, with its
  // options. Those that do not fit in the descriptors left wait for the
  // next read.
  startTimer->stop();
  pendingStreams.clear();
  pendingSettings = settings;
  noThreadStreams = 0;
  int freeForStreams = freeDescriptors();
  int noDescriptors = 0;
  for (const zeqStreamEntry& e : settings->streams.streams()) {
    quint8& state = known[e.url];
    state |= kListed;
    if (state & kRuns) continue;
    const int need = zeqGetThread::descriptorsNeeded(e, *settings);
    if (need > freeForStreams) {
      ++noDescriptors;
      continue;
    }
    pendingStreams.push_back({e, need});
    state |= kRuns;
    freeForStreams -= need;
  }
  waitingStreams = noDescriptors;
  if (noDescriptors > 0) {
    emit newMessage(QByteArray::number(noDescriptors) + " streams not started: descriptor limit " +
                    QByteArray::number(zeqDescriptors::limit()));
  }

  QList<zeqGetThread*> kept;
  QList<zeqGetThread*> removed;
  kept.reserve(streamThreads.size());
  for (zeqGetThread* t : std::as_const(streamThreads)) {
    if (known.value(t->mountPoint()) & kListed) {
      kept << t;
    } else {
      t->disconnect(this);
      removed << t;
    }
  }
  streamThreads = kept;
  stopThreads(removed);

  if (rereadTimer) {
    rereadTimer->start(rereadPeriod * 1000);
  } else {
    rereadTimer = new QTimer(this);
    connect(rereadTimer, &QTimer::timeout, this, &zeqCaster::slotReadMountPoints);
    const qint64 delay =
        firstRereadDelayMs(currentGpsDateTime().time(), settings->onTheFlyInterval, rereadPeriod);
    rereadTimer->start(int(delay));
  }
  startPendingStreams(firstSlice);
}

void zeqCaster::startPendingStreams(const QDeadlineTimer& slice) {
  // Each stream takes its turn to connect when it is made, so the slices
  // keep the list's order and the turns' spacing.
  if (!pendingStreams.empty()) zeqWait::startWatchdog();
  while (!pendingStreams.empty() && !stopped) {
    PendingStream next = std::move(pendingStreams.front());
    pendingStreams.pop_front();
    if (!addStreamThread(new zeqGetThread(next.entry, pendingSettings), next.descriptors)) {
      ++noThreadStreams;
    }
    if (slice.hasExpired()) break;
  }
  if (!pendingStreams.empty()) {
    startTimer->start(kStartPauseMs);
    return;
  }
  if (!stopped) endRead();
}

void zeqCaster::endRead() {
  pendingSettings.reset();
  waitingStreams += noThreadStreams;
  if (noThreadStreams > 0) {
    emit newMessage(QByteArray::number(noThreadStreams) +
                    " streams not started: no thread could be started");
  }
  noThreadStreams = 0;
  emit mountPointsRead(streamThreads);
  emit newMessage(QByteArray("Configuration read: ") + QByteArray::number(streamThreads.size()) +
                  " stream(s)");
}

qint64 zeqCaster::firstRereadDelayMs(const QTime& now, const QString& interval, int& period) {
  const qint64 nowMs = now.msecsSinceStartOfDay();
  qint64 targetMs;
  const zeqIntervalText text = zeqIntervalText::parse(interval);
  if (text.is(1, zeqIntervalText::Minutes)) {
    period = 60;
    targetMs = (nowMs / 60000 + 1) * 60000;
  } else if (text.is(1, zeqIntervalText::Hours)) {
    period = kSecondsPerHour;
    targetMs = (nowMs / 3600000 + 1) * 3600000;
  } else {
    period = kSecondsPerDay;
    targetMs = 86399999;
  }
  const qint64 delay = targetMs - nowMs;
  return delay < 30000 ? 30000 : delay;
}

void zeqCaster::newObs(QByteArray staID, bool firstObs, t_obs obs) {
  QMutexLocker locker(&casterMutex);
  takeObservation(staID, firstObs, obs);
}

void zeqCaster::deliverInbox() {
  std::vector<zeqObsBatch> batches = inbox->take();
  if (batches.empty()) return;
  // Taken again after a pause: no wake-up comes for what is posted now.
  inboxTimer->start(kInboxPauseMs);
  QMutexLocker locker(&casterMutex);
  QByteArray usyncBytes;
  // Port images only for clients that take them.
  const bool usyncReaders = usyncServer && usyncServer->clientCount() > 0;
  for (zeqObsBatch& batch : batches) {
    if (usyncReaders) {
      usyncBytes.clear();
      usyncBytes.reserve(qsizetype(batch.observations.size()) * (kBegObs.size() + t_obs::portImageSize));
    }
    for (std::size_t i = 0; i < batch.observations.size(); ++i) {
      takeObservation(batch.staID, i == 0 && batch.firstIsFirstObs, batch.observations[i],
                      &usyncBytes);
    }
    if (usyncReaders && !usyncBytes.isEmpty()) usyncServer->broadcast(usyncBytes);
  }
  inbox->giveBack(std::move(batches));
}

void zeqCaster::takeObservation(const QByteArray& staID, bool firstObs, t_obs& o,
                                QByteArray* usyncBytes) {
  o.setStationId(staID);
  if (usyncServer && usyncServer->clientCount() > 0) {
    if (usyncBytes) {
      *usyncBytes += kBegObs;
      o.appendPortImage(*usyncBytes);
    } else {
      usyncServer->broadcast(kBegObs + o.portImage());
    }
  }
  // Epochs are collected for the file and the synchronised port only.
  if (stopped || (!asciiWriter && !syncServer)) return;
  const qint64 sec = static_cast<qint64>(std::floor(o.obsData.GPSWeeks + 0.5));
  if (!epochs.add(o) && firstObs) {
    if (zeqApp::settings()->epochOutputsNamed) {
      emit newMessage("Station " + staID + ": old epoch " + QByteArray::number(sec) + " thrown away");
    }
  }
}

void zeqCaster::writeEpoch(const std::vector<t_obs>& epoch) {
  // Engines on the port wait for the epoch: it goes out before the file is
  // formatted.
  if (syncServer && syncServer->clientCount() > 0) {
    QByteArray bytes;
    bytes.reserve(2 * kBegEpoch.size() + qsizetype(epoch.size()) * t_obs::portImageSize);
    bytes += kBegEpoch;
    for (const t_obs& o : epoch) o.appendPortImage(bytes);
    bytes += kEndEpoch;
    syncServer->broadcast(bytes);
  }
  if (asciiWriter) asciiWriter->write(epoch);
}
