#include <QDate>
#include <QFont>
#include <QIcon>
#include <QSettings>
#include <QSocketNotifier>
#include <QTime>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <initializer_list>
#include <unistd.h>

#include "app/zeqApp.h"
#include "app/zeqCaster.h"
#include "stream/zeqGetThread.h"
#include "app/zeqStartup.h"
#include "core/zeqDescriptors.h"
#include "gui/zeqWindow.h"

namespace {
int stopPipe[2] = {-1, -1};

// Only what is safe in a signal handler: the byte says which signal came,
// the main thread does the rest.
void onStopSignal(int signalNumber) {
  const char byte = char(signalNumber);
  if (stopPipe[1] >= 0) {
    ssize_t ignored = ::write(stopPipe[1], &byte, 1);
    (void)ignored;
  }
}

const char* signalText(int signalNumber) {
  switch (signalNumber) {
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "Ctrl-C";
  }
}

// Ctrl-C (SIGINT), a service manager's SIGTERM and a closed terminal's
// SIGHUP all end the run by the one stop path: stop() runs in the main
// thread, once.
template <typename Stop>
void installStopHandler(zeqApp& app, std::initializer_list<int> signalNumbers, Stop stop) {
  if (::pipe2(stopPipe, O_NONBLOCK | O_CLOEXEC) != 0) return;
  auto* notifier = new QSocketNotifier(stopPipe[0], QSocketNotifier::Read, &app);
  QObject::connect(notifier, &QSocketNotifier::activated, &app, [notifier, stop]() {
    char byte = 0;
    ssize_t ignored = ::read(stopPipe[0], &byte, 1);
    (void)ignored;
    notifier->setEnabled(false);
    std::fprintf(stdout, "Program Interrupted by %s\n", signalText(byte));
    std::fflush(stdout);
    stop();
  });
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signalNumber : signalNumbers) ::sigaction(signalNumber, &action, nullptr);
}

const char* const kUsage =
    "Usage: zeq --file <fileName>\n"
    "           --format <RTIGS | RTCM_2 | RTCM_3>\n"
    "           --date YYYY-MM-DD  --time HH:MM:SS\n";

int usage() {
  std::fputs(kUsage, stdout);
  std::fflush(stdout);
  return 1;
}

// Streams that did not stop in time still get this long to end and write
// their files before the process ends.
const int kLateStreamWaitMs = 5000;

int runWindow(zeqApp& app) {
  const QString fontText = QSettings().value(QStringLiteral("font")).toString();
  QFont font;
  if (!fontText.isEmpty() && font.fromString(fontText)) QApplication::setFont(font);
  // A null icon when the picture is not built in.
  QApplication::setWindowIcon(QIcon(QStringLiteral(":ntrip-logo.png")));
  auto* window = new zeqWindow();
  window->show();
  for (const QByteArray& line : zeqStartup::invalidSettings()) app.slotMessage(line);
  // Ctrl-C in the starting terminal, a service manager's or closed
  // terminal's stop end the run as the window's close does, without its
  // question (the options stay unsaved): the event loop ends, then the
  // window stops its streams, then the run ends.
  installStopHandler(app, {SIGINT, SIGTERM, SIGHUP}, [] { QCoreApplication::exit(0); });
  const int rc = app.exec();
  // The window (and the caster it may still own) goes before the application.
  delete window;
  app.endRun(rc);
  zeqCaster::waitForLateStreams(kLateStreamWaitMs);
  return zeqApp::exitStatus(rc);
}
}  // namespace

int main(int argc, char* argv[]) {
  // A file-size limit of the host makes a write fail (and be said), instead
  // of ending the process.
  std::signal(SIGXFSZ, SIG_IGN);
  const zeqStartup::CommandLine cl = zeqStartup::parseCommandLine(argc, argv);
  // Each stream needs a few descriptors of its own.
  zeqDescriptors::raiseSoftLimit();

  zeqStartup::setSettingsIdentity();
  zeqStartup::protectSettingsFile();
  zeqStartup::writeDefaultsIfEmpty();
  zeqStartup::trimCasterHostList();
  QSettings().sync();
  zeqStartup::protectSettingsFile();

  zeqApp app(argc, argv, cl.guiEnabled);

  if (cl.guiEnabled) return runWindow(app);

  installStopHandler(app, {SIGINT, SIGTERM, SIGHUP}, [&app] { app.slotQuit(); });
  // The options of the run, read once here.
  const std::shared_ptr<const zeqSettings> settings = zeqApp::settings();
  auto* caster = new zeqCaster(settings->outFile, settings->outPort);
  app.caster = caster;
  app.openEphemerisPort(settings->outEphPort);
  app.openCorrectionPort(settings->corrPort);
  app.slotMessage("============ Start ZEQ ============");
  for (const QByteArray& line : zeqStartup::invalidSettings()) app.slotMessage(line);

  if (cl.offline) {
    const QDate date = QDate::fromString(cl.dateText, Qt::ISODate);
    const QTime time = QTime::fromString(cl.timeText, QStringLiteral("HH:mm:ss"));
    if (cl.fileName.isEmpty() || cl.format.isEmpty() || !date.isValid() || !time.isValid()) {
      app.endRun(1);
      return usage();
    }
    app.setOfflineClock(QDateTime(date, time, Qt::UTC));
    auto* thread = new zeqGetThread(cl.fileName, cl.format, settings);
    if (!thread->offlineFailure().isEmpty()) {
      std::fprintf(stderr, "%s\n", thread->offlineFailure().constData());
      delete thread;
      app.endRun(1);
      return 1;
    }
    // The thread is the handler's context, so it never runs once the caster
    // has deleted the thread; the end itself is posted to the application,
    // since stopping deletes this very thread.
    QObject::connect(thread, &QThread::finished, thread, [&app, thread]() {
      const QByteArray failure = thread->offlineFailure();
      if (!failure.isEmpty()) std::fprintf(stderr, "%s\n", failure.constData());
      const int code = failure.isEmpty() ? 0 : 1;
      QMetaObject::invokeMethod(&app, [&app, code] { app.endRun(code); }, Qt::QueuedConnection);
    });
    if (!caster->addStreamThread(thread)) {
      std::fputs("cannot start the stream thread\n", stderr);
      app.endRun(1);
      return 1;
    }
  } else {
    // The options were read just now.
    caster->applyMountPoints();
    // Streams that give up (refused, unauthorised) do not end the run: a
    // service runs on until it is stopped, and a later re-read of the
    // stream list may bring others.
    if (caster->staIDs().isEmpty() && !caster->streamsWaiting()) {
      app.endRun(0);
      return zeqApp::exitStatus(0);
    }
  }
  const int rc = app.exec();
  app.endRun(rc);
  // Late streams still write their files.
  zeqCaster::waitForLateStreams(kLateStreamWaitMs);
  return zeqApp::exitStatus(rc);
}
