#include "files/zeqRinex.h"

#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <QProcess>
#include <QSettings>
#include <algorithm>
#include <cmath>
#include <limits>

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

const QDate kGpsEpoch(1980, 1, 6);

qint64 epochMs(const t_obsInternal& o) {
  return qint64(o.GPSWeek) * 604800000LL + std::llround(o.GPSWeeks * 1000.0);
}

QDateTime epochDateTime(qint64 ms) {
  return QDateTime(kGpsEpoch, QTime(0, 0), Qt::UTC).addMSecs(ms);
}

// Satellite key of the loss-of-lock memory; every system has its own range.
int satelliteKey(const t_obsInternal& o) {
  switch (o.satSys) {
    case 'R': return o.satNum + 200;
    case 'S': return o.satNum + 100;
    default: return o.satNum;
  }
}

}  // namespace

zeqRinex::zeqRinex(const QByteArray& staID_, const QUrl& mountPoint_, const QByteArray& format_,
                   const QByteArray& latitude_, const QByteArray& longitude_,
                   const QByteArray& nmea_)
    : QThread(nullptr),
      staID(staID_),
      mountPoint(mountPoint_),
      format(format_.left(6)),
      latitude(latitude_),
      longitude(longitude_),
      nmea(nmea_) {
  QSettings settings;
  scriptPath = settings.value(QStringLiteral("rnxScript")).toString();
  expandEnvironmentVariable(scriptPath);
  programField = field20(zeqVersion::programName());
  userField = userNameField();
  rinexVersion = settings.value(QStringLiteral("rnxV3")).toInt() == 2 ? 3 : 2;
}

zeqRinex::~zeqRinex() {
  // The stream has ended: everything still held is complete now.
  closing = true;
  writeEpochs(std::numeric_limits<qint64>::max());
  if (rinexVersion == 3 && outStream.isOpen() &&
      QSettings().value(QStringLiteral("rnxAppend")).toInt() != 2) {
    writeLine(">                              4  1");
    writeLine("END OF FILE");
  }
  outStream.close();
  zeqFileClaims::release(this);
}

QString zeqRinex::intervalSuffix(const QDateTime& dateTime, const QString& interval,
                                 QDateTime* periodEnd) {
  return ::intervalSuffix(dateTime, interval, periodEnd);
}

void zeqRinex::bufferObservation(const p_obs& obs) {
  if (!obs) return;
  obsBuffer.push_back(obs->obsData);
  lastBufferedMs = epochMs(obs->obsData);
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

void zeqRinex::writeEpochs(qint64 completeBeforeMs) {
  if (obsBuffer.empty() || oldestBufferedMs >= completeBeforeMs) return;
  // Due copies go in front, in arrival order; sorted by epoch they keep that
  // order within each epoch.
  const auto firstKept = std::stable_partition(
      obsBuffer.begin(), obsBuffer.end(),
      [completeBeforeMs](const t_obsInternal& o) { return epochMs(o) < completeBeforeMs; });
  std::vector<t_obsInternal> due(obsBuffer.begin(), firstKept);
  obsBuffer.erase(obsBuffer.begin(), firstKept);
  oldestBufferedMs = 0;
  for (std::size_t i = 0; i < obsBuffer.size(); ++i) {
    const qint64 ms = epochMs(obsBuffer[i]);
    if (i == 0 || ms < oldestBufferedMs) oldestBufferedMs = ms;
  }
  std::stable_sort(due.begin(), due.end(), [](const t_obsInternal& a, const t_obsInternal& b) {
    return epochMs(a) < epochMs(b);
  });
  std::vector<const t_obsInternal*> epoch;
  for (std::size_t i = 0; i < due.size();) {
    const qint64 ms = epochMs(due[i]);
    epoch.clear();
    for (; i < due.size() && epochMs(due[i]) == ms; ++i) epoch.push_back(&due[i]);
    // Too late when the file already holds this epoch or a later one.
    if (ms > lastWrittenEpochMs) writeEpoch(ms, epoch.data(), epoch.size());
  }
}

void zeqRinex::writeEpoch(qint64 ms, const t_obsInternal* const* observations, std::size_t count) {
  QList<const t_obsInternal*> records;
  records.reserve(qsizetype(count));
  for (std::size_t i = 0; i < count; ++i) {
    const t_obsInternal* d = observations[i];
    if (!zeqRinexRecords::representable(*d)) continue;
    bool seen = false;  // one record per satellite
    for (const t_obsInternal* r : records) seen = seen || (r->satSys == d->satSys && r->satNum == d->satNum);
    if (!seen) records.append(d);
  }
  if (records.isEmpty()) return;

  const QDateTime E = epochDateTime(ms);
  const QDateTime N = epochDateTime(((ms + 500) / 1000) * 1000);
  if (nextCloseEpoch.isValid() && N >= nextCloseEpoch) {
    finishFile();
    headerWritten = false;
  }
  if (!headerWritten) openFileWithHeader(E, N);

  epochText.clear();
  zeqRinexRecords::appendEpochLines(epochText, rinexVersion, E, records);
  for (const t_obsInternal* d : records) {
    LockState& last = lockStates[std::size_t(satelliteKey(*d))];
    const char lli1 = lossOfLock(last.known, d->slip_cnt_L1, d->lock_timei_L1, last.slipL1, last.lockL1);
    const char lli2 = lossOfLock(last.known, d->slip_cnt_L2, d->lock_timei_L2, last.slipL2, last.lockL2);
    last.known = true;
    last.slipL1 = d->slip_cnt_L1;
    last.slipL2 = d->slip_cnt_L2;
    last.lockL1 = d->lock_timei_L1;
    last.lockL2 = d->lock_timei_L2;
    zeqRinexRecords::appendObservationRecord(epochText, rinexVersion, *d, lli1, lli2);
  }
  if (outStream.isOpen()) {
    outStream.write(epochText);
    outStream.flush();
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

void zeqRinex::writeLine(const QByteArray& line) {
  if (!outStream.isOpen()) return;
  // Record texts hold several lines when needed; each gets its line end.
  // The file is flushed once per epoch and after the header, not per line.
  outStream.write(line);
  outStream.write("\n");
}

void zeqRinex::finishFile() {
  QMutexLocker locker(&writerMutex);
  if (rinexVersion == 3) {
    writeLine(">                              4  1");
    writeLine("END OF FILE");
  }
  outStream.close();
  if (!scriptPath.isEmpty() && fileHasData) {
    QThread::msleep(1);
    // Started directly with its argument list: no shell sees the name.
    QProcess::startDetached(scriptPath, {QString::fromLocal8Bit(fileName)});
  }
  fileHasData = false;
}

void zeqRinex::composeFileNames(const QDateTime& epoch) {
  QSettings settings;
  const QString dir = expandedDirectory(settings.value(QStringLiteral("rnxPath")).toString());

  const QString rawStation = QString::fromLatin1(staID.left(4));
  int entries = 0;
  const QStringList mountPoints = settings.value(QStringLiteral("mountPoints")).toStringList();
  for (const QString& entry : mountPoints) {
    if (entry.contains(rawStation)) ++entries;
  }
  const QString station = safeFileName(rawStation);
  QString distinction;
  if (entries > 1) {
    const QString rest = QString::fromLatin1(staID.mid(4));
    distinction = QLatin1Char('_') + (rest.isEmpty() ? QString() : safeFileName(rest));
  }

  const QString skel = settings.value(QStringLiteral("rnxSkel")).toString();
  const QString interval = settings.value(QStringLiteral("rnxIntr")).toString();

  // Names that still clash with another writer's file (a station part that
  // the stream list does not show, or one made equal by the safe-name rules)
  // get the whole station identifier, then a number.
  QString name = zeqFileName::periodic(dir + station, epoch, interval, distinction,
                                       QLatin1Char('O'), &nextCloseEpoch);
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
  const QStringList lines = zeqRinexSkeleton::readAnswer(answer.get(), rinexVersion);
  if (lines.isEmpty()) return -1;
  skeletonLines = lines;
  return 0;
}

void zeqRinex::reportOpenFailure() {
  if (lastOpenFailed) return;
  lastOpenFailed = true;
  if (logSink) {
    logSink(staID + ": cannot open RINEX file " + fileName + ": " +
            outStream.errorString().toLocal8Bit());
  }
}

void zeqRinex::openFileWithHeader(const QDateTime& firstEpoch, const QDateTime& nominalEpoch) {
  composeFileNames(nominalEpoch);
  outStream.close();
  outStream.setFileName(QString::fromLocal8Bit(fileName));
  headerWritten = true;
  fileHasData = false;

  const bool exists = QFileInfo::exists(outStream.fileName());
  if (exists &&
      (reconnected || QSettings().value(QStringLiteral("rnxAppend")).toInt() == 2)) {
    if (!outStream.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
      reportOpenFailure();
      return;
    }
    reconnected = false;
    lastOpenFailed = false;
    fileHasData = true;
    return;
  }
  if (!outStream.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
    reportOpenFailure();
    return;
  }
  lastOpenFailed = false;
  fileHasData = true;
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
  for (const QByteArray& l : lines) writeLine(l);
  if (outStream.isOpen()) outStream.flush();
}
