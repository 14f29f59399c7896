/*
 * Relays what the streams produce: messages and ephemerides come in through slots and go out again
 * as signals. A message is written to the log before it is emitted, both under one mutex, while
 * ephemerides pass under another. The log file opens on the first message, so its settings are
 * read then and not at construction.
 */
#include "core/zeqApp.h"

#include <QFile>
#include <QSettings>
#include <QTextStream>
#include <cstdio>

#include "core/gpsTime.h"
#include "core/t_obs.h"
#include "core/zeqHelpers.h"

namespace {
// Without a window the program must start on a host with no display at all:
// a QApplication on a display-less platform plugin aborts, so the window-less
// modes always use the offscreen platform.
int& preparePlatform(int& argc, bool guiEnabled) {
  // The platform plugin is chosen while QApplication is constructed, so this has to run inside the
  // base initializer's argument.
  if (!guiEnabled) qputenv("QT_QPA_PLATFORM", "offscreen");
  return argc;
}

QString field20(const QString& text) { return text.leftJustified(20, QLatin1Char(' '), true); }
}  // namespace

zeqApp::zeqApp(int& argc, char* argv[], bool guiEnabled)
    : QApplication(preparePlatform(argc, guiEnabled), argv),
      programName(QStringLiteral("ZEQ 1.6")) {
  programNameField = field20(programName);
  QString user = QStringLiteral("${USERNAME}");
  expandEnvironmentVariable(user);
  userName = field20(user);
  registerObservationMetaType();
  registerEphemerisMetaTypes();
}

zeqApp::~zeqApp() { delete logDevice; }

zeqApp* zeqApp::instance() { return qobject_cast<zeqApp*>(QCoreApplication::instance()); }

// The leading :: picks the free function; without it the member would call itself.
void zeqApp::setOfflineClock(const QDateTime& gpsDateTime) { ::setOfflineClock(gpsDateTime); }

void zeqApp::writeLogLine(const QByteArray& msg) {
  if (!logOpenTried) {
    // Set before the attempt, so after an empty path or a failed open later messages skip the file
    // without another try.
    logOpenTried = true;
    QSettings settings;
    QString path = settings.value(QStringLiteral("logFile")).toString();
    if (!path.isEmpty()) {
      expandEnvironmentVariable(path);
      const bool append = settings.value(QStringLiteral("rnxAppend")).toInt() == 2;
      logDevice = new QFile(path);
      const QIODevice::OpenMode mode =
          QIODevice::WriteOnly | (append ? QIODevice::Append : QIODevice::Truncate);
      if (!logDevice->open(mode)) {
        std::fprintf(stderr, "zeq: cannot open log file %s: %s\n", qPrintable(path),
                     qPrintable(logDevice->errorString()));
        delete logDevice;
        logDevice = nullptr;
      }
    }
  }
  if (!logDevice) return;
  QByteArray line = currentGpsDateTime().toString(QStringLiteral("yy-MM-dd hh:mm:ss ")).toLatin1();
  // The logged text ends at the first NUL byte, as a C string would.
  const int nul = msg.indexOf('\0');
  line += nul < 0 ? msg : msg.left(nul);
  line += '\n';
  logDevice->write(line);
  logDevice->flush();
}

void zeqApp::slotMessage(QByteArray msg) {
  QMutexLocker locker(&messageMutex);
  writeLogLine(msg);
  emit newMessage(msg);
}

void zeqApp::slotNewGPSEph(gpsephemeris* gpseph) {
  QMutexLocker locker(&dataMutex);
  emit newEphGPS(*gpseph);
  // The slot owns gpseph and frees it only after the emit has read it; queued receivers hold
  // copies.
  delete gpseph;
}

void zeqApp::slotNewGlonassEph(glonassephemeris* glonasseph) {
  QMutexLocker locker(&dataMutex);
  emit newEphGlonass(*glonasseph);
  delete glonasseph;
}

void zeqApp::slotNewCorrLine(QString, QString, long) {}

void zeqApp::openEphemerisPort(int) {}

void zeqApp::openCorrectionPort(int) {}

void zeqApp::slotQuit() {
  std::fputs("zeqApp::slotQuit\n", stdout);
  std::fflush(stdout);
  delete caster;
  caster = nullptr;
  quit();
}
