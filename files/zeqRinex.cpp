#include "files/zeqRinex.h"

#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <QProcess>
#include <algorithm>
#include <cmath>
#include <limits>

#include "core/gnssConstants.h"
#include "core/gpsTime.h"
#include "core/zeqFileClaims.h"
#include "core/zeqHelpers.h"
#include "core/zeqVersion.h"
#include "core/zeqWait.h"
#include "files/zeqFileName.h"
#include "files/zeqRinexHeader.h"
#include "files/zeqRinexRecords.h"
#include "files/zeqRinexSkeleton.h"
#include "files/zeqSkeletonSource.h"

namespace {

// The end lines of a version 3 file.
const QByteArray kEndLines(">                              4  1\nEND OF FILE\n");
// A period's file that could not be opened is tried again after this long.
const qint64 kOpenRetryMs = 1000;

qint64 epochMs(const t_obsInternal& o) {
  return o.GPSWeek * kSecondsPerWeek * 1000 + std::llround(o.GPSWeeks * 1000.0);
}

}  // namespace

zeqRinex::zeqRinex(const QByteArray& staID_, const QUrl& mountPoint_, const QByteArray& format_,
                   const QByteArray& latitude_, const QByteArray& longitude_,
                   const QByteArray& nmea_, std::shared_ptr<const zeqSettings> settings_)
    : QThread(nullptr),
      staID(staID_),
      outStream(staID_ + ": ", "RINEX file"),
      mountPoint(mountPoint_),
      format(format_.left(6)),
      latitude(latitude_),
      longitude(longitude_),
      nmea(nmea_),
      settings(std::move(settings_)) {
  // Many streams with short periods: one line for an outage, not per file.
  outStream.sayFailureOnceAcrossFiles();
  scriptPath = settings->rnxScript;
  scriptUnsetVariable = expandEnvironmentVariable(scriptPath);
  programField = field20(zeqVersion::programName());
  userField = userNameField();
  rinexVersion = settings->rinexVersion;
}

zeqRinex::~zeqRinex() {
  // The stream has ended: everything still held is complete now.
  closing = true;
  writeEpochs(std::numeric_limits<qint64>::max());
  writePassText();
  if (outStream.isOpen() && !settings->appendFiles) {
    writeEndLines();
  }
  outStream.close();
  zeqFileClaims::release(this);
}

void zeqRinex::setLogSink(std::function<void(const QByteArray&)> sink) {
  logSink = std::move(sink);
  outStream.setLogSink(logSink);
}

void zeqRinex::bufferObservation(const t_obs& obs) {
  lastBufferedMs = epochMs(obs.obsData);
  obsBuffer.emplace_back(lastBufferedMs, obs.obsData);
  if (obsBuffer.size() == 1 || lastBufferedMs < oldestBufferedMs) oldestBufferedMs = lastBufferedMs;
  bufferedSinceWrite = true;
}

void zeqRinex::markReconnected() { reconnected = true; }

void zeqRinex::writeBufferedEpoch(long T) {
  // The observation just received lies within half a second of T; when it
  // was buffered its own epoch is known exactly. Every epoch before it is
  // complete, its own epoch may still grow.
  qint64 completeBefore = qint64(T) * 1000 - 500;
  if (bufferedSinceWrite && lastBufferedMs > completeBefore) completeBefore = lastBufferedMs;
  bufferedSinceWrite = false;
  writeEpochs(completeBefore);
}

void zeqRinex::endOfPass() { writePassText(); }

void zeqRinex::writePassText() {
  if (passText.isEmpty()) return;
  outStream.write(passText.constData(), passText.size());
  passText.clear();
}

void zeqRinex::writeEpochs(qint64 completeBeforeMs) {
  if (obsBuffer.empty() || oldestBufferedMs >= completeBeforeMs) return;
  // Due copies go in front, in arrival order; sorted by epoch they keep that
  // order within each epoch. They mostly come so already.
  const auto due = [completeBeforeMs](const Buffered& b) { return b.epochMs < completeBeforeMs; };
  const auto byEpoch = [](const Buffered& a, const Buffered& b) { return a.epochMs < b.epochMs; };
  auto firstKept = std::partition_point(obsBuffer.begin(), obsBuffer.end(), due);
  if (!std::is_partitioned(obsBuffer.begin(), obsBuffer.end(), due)) {
    firstKept = std::stable_partition(obsBuffer.begin(), obsBuffer.end(), due);
  }
  if (!std::is_sorted(obsBuffer.begin(), firstKept, byEpoch)) {
    std::stable_sort(obsBuffer.begin(), firstKept, byEpoch);
  }
  for (auto i = obsBuffer.begin(); i != firstKept;) {
    const qint64 ms = i->epochMs;
    const auto next = std::find_if(i, firstKept, [ms](const Buffered& b) { return b.epochMs != ms; });
    // Too late when the file already holds this epoch or a later one.
    if (ms > lastWrittenEpochMs) writeEpoch(ms, &*i, std::size_t(next - i));
    i = next;
  }
  obsBuffer.erase(obsBuffer.begin(), firstKept);
  oldestBufferedMs = 0;
  for (std::size_t i = 0; i < obsBuffer.size(); ++i) {
    const qint64 ms = obsBuffer[i].epochMs;
    if (i == 0 || ms < oldestBufferedMs) oldestBufferedMs = ms;
  }
}

void zeqRinex::writeEpoch(qint64 ms, const Buffered* observations, std::size_t count) {
  epochRecords.clear();
  for (std::size_t i = 0; i < count; ++i) {
    const t_obsInternal* d = &observations[i].obs;
    if (!zeqRinexRecords::representable(*d)) continue;
    bool seen = false;  // one record per satellite
    for (const t_obsInternal* r : epochRecords) seen = seen || (r->satSys == d->satSys && r->satNum == d->satNum);
    if (!seen) epochRecords.push_back(d);
  }
  if (epochRecords.empty()) return;

  const QDateTime E = gpsMsToDateTime(ms);
  const qint64 nominalMs = ((ms + 500) / 1000) * 1000;
  if (nextCloseEpoch.isValid() && nominalMs >= nextCloseMs) {
    finishFile();
    headerWritten = false;
  }
  // A file that could not be opened is tried again within its period
  // (a shortage of descriptors or space passes), not every epoch.
  if (!headerWritten || (!outStream.isOpen() && lastOpenAttempt.hasExpired(kOpenRetryMs))) {
    openFileWithHeader(E, gpsMsToDateTime(nominalMs));
  }

  // An epoch for no open file is lost; the loss-of-lock memory goes on.
  const bool kept = outStream.isOpen();
  if (kept) {
    zeqRinexRecords::appendEpochLines(passText, rinexVersion, E, epochRecords.data(),
                                      int(epochRecords.size()));
  }
  for (const t_obsInternal* d : epochRecords) {
    LockState& last = lockStateOf(zeqSatellite{d->satSys, d->satNum});
    const char lli1 = lossOfLock(last.known, d->slip_cnt_L1, d->lock_timei_L1, last.slipL1, last.lockL1);
    const char lli2 = lossOfLock(last.known, d->slip_cnt_L2, d->lock_timei_L2, last.slipL2, last.lockL2);
    last.known = true;
    last.slipL1 = d->slip_cnt_L1;
    last.slipL2 = d->slip_cnt_L2;
    last.lockL1 = d->lock_timei_L1;
    last.lockL2 = d->lock_timei_L2;
    if (kept) zeqRinexRecords::appendObservationRecord(passText, rinexVersion, *d, lli1, lli2);
  }
  lastWrittenEpochMs = ms;
}

char zeqRinex::lossOfLock(bool known, int slip, int lock, int lastSlip, int lastLock) {
  // A changed slip counter is a slip; the lock time grows while lock holds,
  // so only a drop of it is one.
  if (slip >= 0 && known && lastSlip != slip) return '1';
  if (lock >= 0 && known && lastLock >= 0 && lock < lastLock) return '1';
  return ' ';
}

zeqRinex::LockState& zeqRinex::lockStateOf(const zeqSatellite& satellite) {
  const std::size_t count = lockStates.size();
  for (std::size_t n = 0; n < count; ++n) {
    std::size_t i = nextLockState + n;
    if (i >= count) i -= count;
    if (lockStates[i].satellite == satellite) {
      nextLockState = i + 1;
      return lockStates[i];
    }
  }
  nextLockState = count + 1;
  LockState& added = lockStates.emplace_back();
  added.satellite = satellite;
  return added;
}

void zeqRinex::writeEndLines() {
  if (rinexVersion == 3) outStream.write(kEndLines);
}

void zeqRinex::finishFile() {
  QMutexLocker locker(&writerMutex);
  writePassText();
  writeEndLines();
  outStream.close();
  if (!scriptPath.isEmpty() && fileHasData) {
    if (!scriptUnsetVariable.isEmpty()) {
      if (!scriptRefusalSaid && logSink) {
        logSink(staID + ": " + unsetVariableMessage(scriptUnsetVariable) +
                ": rnxScript not started");
      }
      scriptRefusalSaid = true;
    } else {
      QThread::msleep(1);
      // Started directly with its argument list: no shell sees the name.
      QProcess::startDetached(scriptPath, {QString::fromLocal8Bit(fileName)});
    }
  }
  fileHasData = false;
}

void zeqRinex::composeFileNames(const QDateTime& epoch) {
  const QString dir = expandedDirectory(settings->rnxPath, &dirUnsetVariable);

  // More than one entry of the stream list holds the station: the rest of
  // the identifier tells the files apart.
  const QString rawStation = QString::fromLatin1(staID.left(4));
  const QString station = safeFileName(rawStation);
  QString distinction;
  if (settings->streams.stationShared(rawStation)) {
    const QString rest = QString::fromLatin1(staID.mid(4));
    distinction = QLatin1Char('_') + (rest.isEmpty() ? QString() : safeFileName(rest));
  }

  const QString& skel = settings->rnxSkel;
  const QString& interval = settings->rnxIntr;

  // Names that still clash with another writer's file (a station part that
  // the stream list does not show, or one made equal by the safe-name rules)
  // get the whole station identifier, then a number.
  QString name = zeqFileName::periodic(dir + station, epoch, interval, distinction,
                                       QLatin1Char('O'), &nextCloseEpoch);
  nextCloseMs = gpsMsToDateTime(0).msecsTo(nextCloseEpoch);
  for (int n = 1; !zeqFileClaims::claim(name, this) && n < 1000; ++n) {
    QString extra = QLatin1Char('_') + safeFileName(QString::fromLatin1(staID));
    if (n > 1) extra += QLatin1Char('_') + QString::number(n);
    name = zeqFileName::periodic(dir + station, epoch, interval, distinction + extra,
                                 QLatin1Char('O'));
  }
  if (!skel.isEmpty()) {
    skeletonFileName = dir + station + distinction + QLatin1Char('.') + skel;
  }
  fileName = name.toLocal8Bit();
}

void zeqRinex::prepareSkeleton() {
  QFile personal(skeletonFileName);
  if (!skeletonFileName.isEmpty() && personal.open(QIODevice::ReadOnly)) {
    const QStringList lines =
        zeqRinexSkeleton::personalLines(personal.read(zeqRinexSkeleton::maxAnswerBytes));
    skeletonLines = zeqRinexSkeleton::isComplete(lines) ? lines : QStringList();
    return;
  }
  if (closing) return;
  const QDate today = currentGpsDateTime().date();
  if (skeletonDate.isValid() && skeletonDate == today) return;
  if (fetchPublicSkeleton() == 0) {
    skeletonDate = today;
    tableReloaded = false;
    return;
  }
  if (!tableReloaded) {
    reloadTable = true;
    if (fetchPublicSkeleton() == 0) skeletonDate = today;
    reloadTable = false;
    tableReloaded = true;
  }
}

int zeqRinex::fetchPublicSkeleton() {
  if (!skeletonSource || zeqWait::stopRequested()) return -1;
  const QString mountpoint = mountPoint.path().mid(1);
  const QString directory =
      skeletonSource->skeletonDirectory(mountPoint.host(), mountPoint.port(2101), mountpoint, reloadTable);
  if (directory.isEmpty() || mountpoint.isEmpty()) return -1;
  const QUrl url = zeqRinexSkeleton::skeletonUrl(directory, mountpoint);
  if (!url.isValid() || url.host().isEmpty()) return -1;

  const std::unique_ptr<QIODevice> answer = skeletonSource->request(url);
  if (!answer) return -1;
  // Connected: whatever the answer, an older day's lines are not used again.
  skeletonLines.clear();
  const QStringList lines = zeqRinexSkeleton::readAnswer(answer.get());
  if (lines.isEmpty()) return -1;
  skeletonLines = lines;
  return 0;
}

void zeqRinex::openFileWithHeader(const QDateTime& firstEpoch, const QDateTime& nominalEpoch) {
  composeFileNames(nominalEpoch);
  // What this pass formatted belongs to the file open so far.
  writePassText();
  outStream.close();
  headerWritten = true;
  fileHasData = false;
  lastOpenAttempt.start();
  if (!dirUnsetVariable.isEmpty()) {
    outStream.refuse(unsetVariableMessage(dirUnsetVariable));
    return;
  }

  // Only a file of this writer is continued after a reconnection; one of an
  // earlier run is continued only when the settings ask for it. Either way
  // the epochs never follow end lines.
  const QString name = QString::fromLocal8Bit(fileName);
  const bool exists = QFileInfo::exists(name);
  if (exists && ((reconnected && openedFiles.contains(name)) || settings->appendFiles)) {
    if (!outStream.open(name, zeqOutputFile::Append)) return;
    outStream.dropEnding(kEndLines);
    openedFiles.insert(name);
    reconnected = false;
    fileHasData = true;
    return;
  }
  if (!outStream.open(name, zeqOutputFile::Truncate)) return;
  prepareSkeleton();

  zeqRinexHeader header;
  header.rinexVersion = rinexVersion;
  header.programField = programField;
  header.userField = userField;
  header.creation = currentGpsDateTime();
  header.markerName = staID;
  for (int i = 0; i < 3; ++i) header.approxPosition[i] = approxPosition[i];
  header.firstEpoch = firstEpoch;
  header.format = format;
  header.sourceHostAndPath = mountPoint.host() + mountPoint.path();
  header.latitude = latitude;
  header.longitude = longitude;
  header.nmea = nmea;
  const QList<QByteArray> lines =
      skeletonLines.isEmpty() ? header.defaultHeader() : header.skeletonHeader(skeletonLines);
  QByteArray text;
  for (const QByteArray& l : lines) text += l + '\n';
  // Epochs never go into a file without its header: the opening is tried
  // again later.
  if (!outStream.write(text)) {
    outStream.close();
    return;
  }
  openedFiles.insert(name);
  fileHasData = true;
}
