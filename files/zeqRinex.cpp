#include "files/zeqRinex.h"

#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <QProcess>
#include <QSet>
#include <QSettings>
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
  t_obs* copy = new t_obs();
  copy->obsData = obs->obsData;
  obsBuffer.append(p_obs(copy));
  lastBufferedMs = epochMs(copy->obsData);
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
  QMap<qint64, QList<t_obs*>> due;
  for (auto it = obsBuffer.begin(); it != obsBuffer.end();) {
    t_obs* o = it->data();
    if (!o) {
      it = obsBuffer.erase(it);
      continue;
    }
    const qint64 ms = epochMs(o->obsData);
    if (ms < completeBeforeMs) {
      due[ms].append(o);
      it = obsBuffer.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = due.cbegin(); it != due.cend(); ++it) {
    if (it.key() <= lastWrittenEpochMs) {
      // Too late: the file already holds this epoch or a later one.
      qDeleteAll(it.value());
      continue;
    }
    writeEpoch(it.key(), it.value());
    qDeleteAll(it.value());
  }
}

void zeqRinex::writeEpoch(qint64 ms, const QList<t_obs*>& observations) {
  QList<const t_obsInternal*> records;
  QSet<int> seen;
  for (const t_obs* o : observations) {
    const t_obsInternal& d = o->obsData;
    if (!zeqRinexRecords::representable(d)) continue;
    const int key = (int(d.satSys) << 8) | d.satNum;
    if (seen.contains(key)) continue;  // one record per satellite
    seen.insert(key);
    records.append(&d);
  }
  if (records.isEmpty()) return;

  const QDateTime E = epochDateTime(ms);
  const QDateTime N = epochDateTime(((ms + 500) / 1000) * 1000);
  if (nextCloseEpoch.isValid() && N >= nextCloseEpoch) {
    finishFile();
    headerWritten = false;
  }
  if (!headerWritten) openFileWithHeader(E, N);

  writeLine(zeqRinexRecords::epochLines(rinexVersion, E, records).chopped(1));
  for (const t_obsInternal* d : records) {
    const int key = satelliteKey(*d);
    const char lli1 =
        lossOfLock(key, d->slip_cnt_L1, d->lock_timei_L1, lastSlipCountL1, lastLockTimeL1);
    const char lli2 =
        lossOfLock(key, d->slip_cnt_L2, d->lock_timei_L2, lastSlipCountL2, lastLockTimeL2);
    lastSlipCountL1[key] = d->slip_cnt_L1;
    lastSlipCountL2[key] = d->slip_cnt_L2;
    lastLockTimeL1[key] = d->lock_timei_L1;
    lastLockTimeL2[key] = d->lock_timei_L2;
    writeLine(zeqRinexRecords::observationRecord(rinexVersion, *d, lli1, lli2).chopped(1));
  }
  outStream.flush();
  lastWrittenEpochMs = ms;
}

char zeqRinex::lossOfLock(int key, int slip, int lock, QMap<int, int>& lastSlip,
                          QMap<int, int>& lastLock) const {
  // A changed slip counter is a slip; the lock time grows while lock holds,
  // so only a drop of it is one.
  if (slip >= 0 && lastSlip.contains(key) && lastSlip.value(key) != slip) return '1';
  if (lock >= 0 && lastLock.value(key, -1) >= 0 && lock < lastLock.value(key)) return '1';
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
