/*
 * Writes the stream to one file per GPS day, which decode picks at its first call and again when
 * the date changes. Names are claimed with this object as the owner and given back when the file
 * is closed. If the directory setting names an unset variable, the output file is told to refuse
 * instead of being opened.
 */
#include "decoders/raw/zeqZeroDecoder.h"

#include "core/gpsTime.h"
#include "core/zeqFileClaims.h"
#include "core/zeqHelpers.h"

zeqZeroDecoder::zeqZeroDecoder(const QString& staID, std::shared_ptr<const zeqSettings> settingsArg)
    : rawFile(staID.toLatin1() + ": ", "raw file"), settings(std::move(settingsArg)) {
  fileNamePrefix = expandedDirectory(settings->rnxPath, &unsetVariable) + safeFileName(staID);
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
  // Set before the outcome is known, so a refused or failed file is not tried again here with each
  // block, only on the next day.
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
  rawFile.open(fileName, settings->appendFiles ? zeqOutputFile::Append : zeqOutputFile::Truncate);
}

int zeqZeroDecoder::decode(const char* buffer, int bufLen, std::vector<std::string>& errmsg) {
  errmsg.clear();
  rotateOutputFile();
  if (bufLen > 0) rawFile.write(buffer, bufLen);
  return 0;
}
