#include "files/zeqCorrectionFile.h"

#include <QSettings>

#include "core/gpsTime.h"
#include "core/zeqSettingsGeneration.h"
#include "core/zeqHelpers.h"
#include "files/zeqFileName.h"

zeqCorrectionFile::zeqCorrectionFile(const QString& staIDArg,
                                     std::function<void(const QByteArray&)> logSink)
    : staID(staIDArg), log(std::move(logSink)) {
  const QString corrPath = QSettings().value(QStringLiteral("corrPath")).toString();
  if (!corrPath.isEmpty()) stem = expandedDirectory(corrPath) + safeFileName(staID);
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
  file.close();
  file.setFileName(name);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) && log) {
    log(staID.toLatin1() + ": Cannot open correction file " + name.toLocal8Bit() + ": " +
        file.errorString().toLatin1());
  }
}

void zeqCorrectionFile::write(const QString& line) {
  if (!enabled()) return;
  reopen();
  if (!file.isOpen()) return;
  file.write(line.toLatin1() + '\n');
  file.flush();
}
