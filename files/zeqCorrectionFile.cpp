#include "files/zeqCorrectionFile.h"

#include <QSettings>

#include "core/gpsTime.h"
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
  const QString name =
      zeqFileName::periodic(stem, currentGpsDateTime(), corrIntr, QString(), QLatin1Char('C'));
  if (name == currentName) return;
  currentName = name;
  file.open(name, zeqOutputFile::Truncate);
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
