#include "decoders/raw/zeqZeroDecoder.h"

#include <QSettings>

#include "core/gpsTime.h"
#include "core/zeqFileClaims.h"
#include "core/zeqHelpers.h"

zeqZeroDecoder::zeqZeroDecoder(const QString& staID) : rawFile(staID.toLatin1() + ": ", "raw file") {
  QSettings settings;
  fileNamePrefix =
      expandedDirectory(settings.value(QStringLiteral("rnxPath")).toString(), &unsetVariable) +
      safeFileName(staID);
}

zeqZeroDecoder::~zeqZeroDecoder() { closeFile(); }

void zeqZeroDecoder::closeFile() {
  rawFile.close();
  zeqFileClaims::release(this);
}

void zeqZeroDecoder::rotateOutputFile() {
  const QDate today = currentGpsDateTime().date();
  if (fileDate == today) return;
  closeFile();
  fileDate = today;
  if (!unsetVariable.isEmpty()) {
    rawFile.refuse(unsetVariableMessage(unsetVariable));
    return;
  }
  // Two streams whose identifiers coincide must not share (and empty) one file.
  const QString wanted = fileNamePrefix + QLatin1Char('_') + today.toString(QStringLiteral("yyMMdd"));
  fileName = wanted;
  for (int n = 2; !zeqFileClaims::claim(fileName, this); ++n) {
    fileName = wanted + QLatin1Char('_') + QString::number(n);
  }
  const bool append = QSettings().value(QStringLiteral("rnxAppend")).toInt() == 2;
  rawFile.open(fileName, append ? zeqOutputFile::Append : zeqOutputFile::Truncate);
}

int zeqZeroDecoder::decode(const char* buffer, int bufLen, std::vector<std::string>& errmsg) {
  errmsg.clear();
  rotateOutputFile();
  if (bufLen > 0) rawFile.write(buffer, bufLen);
  return 0;
}
