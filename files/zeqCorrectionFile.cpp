#include "files/zeqCorrectionFile.h"

#include <QSettings>

#include "core/gpsTime.h"
#include "core/zeqFileClaims.h"
#include "core/zeqSettingsGeneration.h"
#include "core/zeqHelpers.h"
#include "files/zeqFileName.h"

zeqCorrectionFile::zeqCorrectionFile(const QString& staIDArg,
                                     std::function<void(const QByteArray&)> logSink)
    : staID(staIDArg), file(staIDArg.toLatin1() + ": ", "correction file") {
  file.setLogSink(std::move(logSink));
  const QString corrPath = QSettings().value(QStringLiteral("corrPath")).toString();
  configured = !corrPath.isEmpty();
  if (configured) stem = expandedDirectory(corrPath, &unsetVariable) + safeFileName(staID);
}

void zeqCorrectionFile::reopen() {
  // Read again once the options may have changed: a changed interval takes
  // effect with the next line.
  if (settingsRead != zeqSettingsGeneration::current()) {
    settingsRead = zeqSettingsGeneration::current();
    corrIntr = QSettings().value(QStringLiteral("corrIntr")).toString();
  }
  const QDateTime now = currentGpsDateTime();
  const QString name = zeqFileName::periodic(stem, now, corrIntr, QString(), QLatin1Char('C'));
  if (name == currentName) return;
  currentName = name;
  // Two streams whose identifiers coincide (a renumbered repeat and a
  // stream of that very name) must not share (and empty) one file.
  QString claimed = name;
  for (int n = 2; !zeqFileClaims::claim(claimed, this); ++n) {
    claimed = zeqFileName::periodic(stem, now, corrIntr, QLatin1Char('_') + QString::number(n),
                                    QLatin1Char('C'));
  }
  file.open(claimed, zeqOutputFile::Truncate);
}

zeqCorrectionFile::~zeqCorrectionFile() {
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
