/*
 * Writes one stream's correction lines to a file whose name follows the current GPS time. Each
 * write first lets reopen compare the name for this moment with the last one, and only a change
 * claims a new name and opens a file.
 */
#include "files/zeqCorrectionFile.h"

#include "core/gpsTime.h"
#include "core/zeqFileClaims.h"
#include "core/zeqHelpers.h"
#include "files/zeqFileName.h"

zeqCorrectionFile::zeqCorrectionFile(const QString& staIDArg,
                                     std::shared_ptr<const zeqSettings> settingsArg,
                                     std::function<void(const QByteArray&)> logSink)
    : staID(staIDArg), settings(std::move(settingsArg)), file(staIDArg.toLatin1() + ": ", "correction file") {
  file.setLogSink(std::move(logSink));
  configured = !settings->corrPath.isEmpty();
  if (configured) stem = expandedDirectory(settings->corrPath, &unsetVariable) + safeFileName(staID);
}

void zeqCorrectionFile::reopen() {
  const QString& corrIntr = settings->corrIntr;
  const QDateTime now = currentGpsDateTime();
  const QString name = zeqFileName::periodic(stem, now, corrIntr, QString(), QLatin1Char('C'));
  // Runs for each line, so an unchanged period ends here and the file stays as it is.
  if (name == currentName) return;
  currentName = name;
  // Two streams whose identifiers coincide (a renumbered repeat and a
  // stream of that very name) must not share (and empty) one file.
  QString claimed = name;
  // The first suffix tried is 2, so with two names already held by others this stream gets "_3".
  for (int n = 2; !zeqFileClaims::claim(claimed, this); ++n) {
    claimed = zeqFileName::periodic(stem, now, corrIntr, QLatin1Char('_') + QString::number(n),
                                    QLatin1Char('C'));
  }
  file.open(claimed, zeqOutputFile::Truncate);
}

zeqCorrectionFile::~zeqCorrectionFile() {
  // Closed before the claim is released, so no other stream can take the name while this one still
  // writes.
  file.close();
  zeqFileClaims::release(this);
}

void zeqCorrectionFile::write(const QString& line) {
  if (!enabled()) return;
  if (!unsetVariable.isEmpty()) {
    file.refuse(unsetVariableMessage(unsetVariable));
    return;
  }
  reopen();
  file.write(line.toLatin1() + '\n');
}
