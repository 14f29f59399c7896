/*
 * Saves a stream's bytes unchanged into one file per GPS day. Each decode call first makes sure
 * that the current day's file is in place, then writes the block and flushes it. The names in use
 * sit in one set shared by the decoders and guarded by a mutex: a name is claimed before its file
 * is opened and released after it is closed.
 */
#include "core/zeqZeroDecoder.h"

#include <QFile>
#include <QMutex>
#include <QSet>
#include <QSettings>

#include "core/gpsTime.h"
#include "core/zeqHelpers.h"

namespace {
// Two streams whose identifiers coincide must not share (and empty) one file.
QMutex openNamesMutex;
QSet<QString>& openNames() {
  static QSet<QString> names;
  return names;
}

QString claimName(const QString& wanted) {
  QMutexLocker locker(&openNamesMutex);
  QString name = wanted;
  // With X and X_2 taken, the loop ends at X_3.
  for (int n = 2; openNames().contains(name); ++n) name = wanted + QLatin1Char('_') + QString::number(n);
  openNames().insert(name);
  return name;
}

void releaseName(const QString& name) {
  QMutexLocker locker(&openNamesMutex);
  openNames().remove(name);
}
}  // namespace

zeqZeroDecoder::zeqZeroDecoder(const QString& staID) {
  QSettings settings;
  fileNamePrefix = expandedDirectory(settings.value(QStringLiteral("rnxPath")).toString()) +
                   safeFileName(staID);
}

zeqZeroDecoder::~zeqZeroDecoder() { closeFile(); }

void zeqZeroDecoder::closeFile() {
  if (!rawFile) return;
  delete rawFile;
  rawFile = nullptr;
  releaseName(fileName);
}

void zeqZeroDecoder::rotateOutputFile() {
  const QDate today = currentGpsDateTime().date();
  if (rawFile && fileDate == today) return;
  closeFile();
  fileName = claimName(fileNamePrefix + QLatin1Char('_') + today.toString(QStringLiteral("yyMMdd")));
  rawFile = new QFile(fileName);
  // Read again at each rotation, so a changed setting takes effect with the next file.
  const bool append = QSettings().value(QStringLiteral("rnxAppend")).toInt() == 2;
  rawFile->open(QIODevice::WriteOnly | (append ? QIODevice::Append : QIODevice::Truncate));
  fileDate = today;
}

int zeqZeroDecoder::decode(const char* buffer, int bufLen, std::vector<std::string>& errmsg) {
  errmsg.clear();
  rotateOutputFile();
  if (rawFile->isOpen() && bufLen > 0) {
    rawFile->write(buffer, bufLen);
    rawFile->flush();
  }
  return 0;
}
