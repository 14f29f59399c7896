/*
 * Passes what the streams receive on to the navigation files, the ports and the log, and ends the
 * run. connectStream ties a stream's signals to the slots here: an ephemeris is signalled on
 * first, then goes to the navigation writer and any port clients, while a correction line passes
 * through a buffer before its broadcast. The writer and the servers may log while dataMutex is
 * held, so dataMutex comes before messageMutex. Settings are a shared constant record, replaced
 * whole, so a holder keeps a consistent one.
 */
#include "app/zeqApp.h"

#include <QMutex>
#include <algorithm>
#include <cstdio>
#include <utility>

#include "core/cFormat.h"
#include "core/gpsTime.h"
#include "core/t_obs.h"
#include "stream/zeqGetThread.h"
#include "core/zeqHelpers.h"
#include "core/zeqOutputFile.h"
#include "files/zeqNavWriter.h"
#include "app/zeqPortServer.h"
#include "app/zeqSettingsStore.h"
#include "core/zeqVersion.h"

namespace {
// Without a window the program must start on a host with no display at all:
// a QApplication on a display-less platform plugin aborts, so the window-less
// modes always use the offscreen platform.
int& preparePlatform(int& argc, bool guiEnabled) {
  // Qt picks the platform plugin while QApplication is constructed, so this runs inside the base
  // initialiser's argument; the constructor body would be too late.
  if (!guiEnabled) qputenv("QT_QPA_PLATFORM", "offscreen");
  return argc;
}

// The options as last read; a log line may come from any thread.
struct CurrentSettings {
  QMutex mutex;
  std::shared_ptr<const zeqSettings> record;
};
CurrentSettings& currentSettings() {
  static CurrentSettings current;
  return current;
}

}  // namespace

zeqApp::zeqApp(int& argc, char* argv[], bool guiEnabled)
    : QApplication(preparePlatform(argc, guiEnabled), argv),
      programName(zeqVersion::programName()) {
  programNameField = field20(programName);
  userName = userNameField();
  registerObservationMetaType();
  registerEphemerisMetaTypes();
}

zeqApp::~zeqApp() = default;

zeqApp* zeqApp::instance() { return qobject_cast<zeqApp*>(QCoreApplication::instance()); }

// The leading :: picks the free function; without it the method would call itself.
void zeqApp::setOfflineClock(const QDateTime& gpsDateTime) { ::setOfflineClock(gpsDateTime); }

void zeqApp::writeLogLine(const QByteArray& msg) {
  if (!logOpenTried) {
    // Set before the attempt, so a failed open or an empty path is not tried again; later lines
    // then end at the check below this block.
    logOpenTried = true;
    const std::shared_ptr<const zeqSettings> s = settings();
    QString path = s->logFile;
    if (!path.isEmpty()) {
      const QString unset = expandEnvironmentVariable(path);
      const bool append = s->appendFiles;
      // What the log cannot take is said where a user still sees it.
      logFile = std::make_unique<zeqOutputFile>("zeq: ", "log file");
      // Standard error rather than slotMessage: the file may report while messageMutex is held,
      // and that mutex is not recursive, so logging from here would deadlock.
      logFile->setLogSink([](const QByteArray& line) {
        std::fprintf(stderr, "%s\n", line.constData());
        std::fflush(stderr);
      });
      if (!unset.isEmpty()) {
        logFile->refuse(unsetVariableMessage(unset));
      } else {
        logFile->open(path, append ? zeqOutputFile::Append : zeqOutputFile::Truncate);
      }
    }
  }
  if (!logFile || !logFile->isOpen()) return;
  QByteArray line = currentGpsDateTime().toString(QStringLiteral("yy-MM-dd hh:mm:ss ")).toLatin1();
  line += oneLogLine(msg);
  line += '\n';
  logFile->write(line);
}

void zeqApp::slotMessage(QByteArray msg) {
  QMutexLocker locker(&messageMutex);
  logUnlocked(msg);
}

void zeqApp::logUnlocked(const QByteArray& msg) {
  const QByteArray line = oneLogLine(msg);
  writeLogLine(line);
  emit newMessage(line);
}

std::shared_ptr<const zeqSettings> zeqApp::settings() {
  CurrentSettings& current = currentSettings();
  QMutexLocker locker(&current.mutex);
  if (!current.record) current.record = zeqSettingsStore::read();
  return current.record;
}

void zeqApp::rereadSettings() {
  // Read before the lock is taken, so threads asking for settings() wait for the pointer swap and
  // not for the store.
  std::shared_ptr<const zeqSettings> record = zeqSettingsStore::read();
  CurrentSettings& current = currentSettings();
  QMutexLocker locker(&current.mutex);
  current.record = std::move(record);
}

void zeqApp::prepareNavigationFiles(const zeqSettings& s) {
  // Version, directory and header texts are fixed at this first call; a later settings change
  // reaches the writer only through the interval and append flag given to rotate.
  if (!navWriter) {
    navWriter = std::make_unique<zeqNavWriter>(s.ephVersion, s.ephPath, programNameField, userName,
                                               [this](const QByteArray& msg) { slotMessage(msg); });
  }
  navWriter->rotate(s.ephIntr, s.appendFiles);
}

void zeqApp::slotNewGPSEph(gpsephemeris gpseph) {
  QMutexLocker locker(&dataMutex);
  // The streams take their copy at once, under this lock (always taken
  // before a stream's own).
  emit newEphGPS(gpseph);
  prepareNavigationFiles(*settings());
  const bool forPort = ephServer && ephServer->clientCount() > 0;
  const QByteArray text = navWriter->addGps(gpseph, forPort);
  if (forPort) ephServer->broadcast(text);
}

void zeqApp::slotNewGlonassEph(glonassephemeris glonasseph) {
  QMutexLocker locker(&dataMutex);
  emit newEphGlonass(glonasseph);
  prepareNavigationFiles(*settings());
  const bool forPort = ephServer && ephServer->clientCount() > 0;
  const QByteArray text = navWriter->addGlonass(glonasseph, forPort);
  if (forPort) ephServer->broadcast(text);
}

void zeqApp::slotNewCorrLine(QString line, QString staID, long coTime) {
  QMutexLocker locker(&dataMutex);
  if (!correctionServer) return;
  const int wait = std::max(settings()->corrTime, 1);
  const zeqCorrectionBuffer::Outcome out = correctionBuffer.add(line, staID, coTime, wait);
  for (const QByteArray& text : out.due) correctionServer->broadcast(text);
  if (out.bounded && !correctionBoundReported) {
    correctionBoundReported = true;
    logUnlocked(
        "zeqApp: corrections waited too long or filled the buffer: the oldest were sent early");
  }
  if (out.dropped) {
    logUnlocked(staID.toLatin1() + ": Correction for one sat neglected because overaged by " +
                cFormat(" %ld sec", out.overagedBy));
  }
}

std::unique_ptr<zeqPortServer> zeqApp::openPortServer(int port, const char* name,
                                                      const char* failure) {
  auto server = std::make_unique<zeqPortServer>();
  server->setLogSink([this](const QByteArray& line) { slotMessage(line); }, name);
  // The range is tested before the cast because quint16 would wrap: 65537 would become port 1.
  if (port < 1 || port > 65535 || !server->listen(static_cast<quint16>(port))) {
    slotMessage(failure);
  }
  return server;
}

void zeqApp::openEphemerisPort(int port) {
  ephPort = port;
  if (port == 0) return;
  // The old server goes first: the assignment alone would build and bind the new one while the old
  // still held the same port.
  ephServer.reset();
  ephServer = openPortServer(port, "zeqApp: ephemeris port",
                             "zeqApp: cannot listen on ephemeris port");
}

void zeqApp::openCorrectionPort(int port) {
  correctionPort = port;
  if (port == 0) return;
  correctionServer.reset();
  correctionServer = openPortServer(port, "zeqApp: correction port",
                                    "zeqApp: cannot listen on correction port");
}

void zeqApp::connectStream(zeqGetThread* thread) {
  connect(thread, &zeqGetThread::newMessage, this, &zeqApp::slotMessage);
  connect(thread, &zeqGetThread::newGPSEph, this, &zeqApp::slotNewGPSEph);
  connect(thread, &zeqGetThread::newGlonassEph, this, &zeqApp::slotNewGlonassEph);
  connect(thread, &zeqGetThread::newCorrLine, this, &zeqApp::slotNewCorrLine);
  // This leads back to the streams, so a GPS ephemeris received by one reaches the other connected
  // ones too.
  connect(this, &zeqApp::newEphGPS, thread, &zeqGetThread::slotNewEphGPS);
}

void zeqApp::closePorts() {
  QMutexLocker locker(&dataMutex);
  if (correctionServer) {
    // The buffer is emptied while the server still exists; afterwards the null pointer makes
    // slotNewCorrLine return at once.
    for (const QByteArray& text : correctionBuffer.releaseAll()) correctionServer->broadcast(text);
    correctionServer.reset();
  }
  ephServer.reset();
}

void zeqApp::endRun(int code) {
  if (ending) return;
  ending = true;
  delete std::exchange(caster, nullptr);
  // The ports close after the caster because its destructor still delivers ephemerides and
  // corrections posted by the streams, and these need the servers.
  closePorts();
  // exitStatus is evaluated after the stop, so output lost during it still turns 0 into 2, while a
  // code of 1 stays 1. exit here is QCoreApplication's: it ends the event loop, not the process.
  exit(exitStatus(code));
}

int zeqApp::exitStatus(int code) { return code == 0 && zeqOutputFile::outputLost() ? 2 : code; }

void zeqApp::slotQuit() {
  std::fputs("zeqApp::slotQuit\n", stdout);
  std::fflush(stdout);
  endRun(0);
}
