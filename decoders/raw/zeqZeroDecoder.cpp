#include "decoders/raw/zeqZeroDecoder.h"

#include <QFile>
#include <QSettings>

#include "core/gpsTime.h"
#include "core/zeqFileClaims.h"
#include "core/zeqHelpers.h"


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
  zeqFileClaims::release(this);
}

void zeqZeroDecoder::rotateOutputFile() {
  const QDate today = currentGpsDateTime().date();
  if (rawFile && fileDate == today) return;
  closeFile();
  // Two streams whose identifiers coincide must not share (and empty) one file.
  const QString wanted = fileNamePrefix + QLatin1Char('_') + today.toString(QStringLiteral("yyMMdd"));
  fileName = wanted;
  for (int n = 2; !zeqFileClaims::claim(fileName, this); ++n) {
    fileName = wanted + QLatin1Char('_') + QString::number(n);
  }
  rawFile = new QFile(fileName);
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
