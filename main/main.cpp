#include <QDate>
#include <QFont>
#include <QIcon>
#include <QSettings>
#include <QSocketNotifier>
#include <QTime>
#include <csignal>
#include <cstdio>
#include <unistd.h>

#include "app/zeqApp.h"
#include "app/zeqCaster.h"
#include "stream/zeqGetThread.h"
#include "app/zeqStartup.h"
#include "gui/zeqWindow.h"

namespace {
int interruptPipe[2] = {-1, -1};

// Only what is safe in a signal handler: the main thread does the rest.
void onInterrupt(int) {
  const char byte = 1;
  if (interruptPipe[1] >= 0) {
    ssize_t ignored = ::write(interruptPipe[1], &byte, 1);
    (void)ignored;
  }
}

void installInterruptHandler(zeqApp& app) {
  if (::pipe(interruptPipe) != 0) return;
  auto* notifier = new QSocketNotifier(interruptPipe[0], QSocketNotifier::Read, &app);
  QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app, notifier]() {
    char byte;
    ssize_t ignored = ::read(interruptPipe[0], &byte, 1);
    (void)ignored;
    notifier->setEnabled(false);
    std::fputs("Program Interrupted by Ctrl-C\n", stdout);
    std::fflush(stdout);
    app.slotQuit();
  });
  std::signal(SIGINT, onInterrupt);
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
  const int rc = app.exec();
  // The window (and the caster it may still own) goes before the application.
  delete window;
  zeqCaster::waitForLateStreams(kLateStreamWaitMs);
  return zeqApp::exitStatus(rc);
}
}  // namespace

int main(int argc, char* argv[]) {
  // A file-size limit of the host makes a write fail (and be said), instead
  // of ending the process.
  std::signal(SIGXFSZ, SIG_IGN);
  const zeqStartup::CommandLine cl = zeqStartup::parseCommandLine(argc, argv);

  zeqStartup::setSettingsIdentity();
  zeqStartup::protectSettingsFile();
  zeqStartup::writeDefaultsIfEmpty();
  zeqStartup::trimCasterHostList();
  QSettings().sync();
  zeqStartup::protectSettingsFile();

  zeqApp app(argc, argv, cl.guiEnabled);
  app.correctionWaitTime = zeqStartup::correctionWaitTime();

  if (cl.guiEnabled) return runWindow(app);

  installInterruptHandler(app);
  QSettings settings;
  auto* caster = new zeqCaster(settings.value(QStringLiteral("outFile")).toString(),
                               settings.value(QStringLiteral("outPort")).toInt());
  app.caster = caster;
  app.openEphemerisPort(settings.value(QStringLiteral("outEphPort")).toInt());
  app.openCorrectionPort(settings.value(QStringLiteral("corrPort")).toInt());
  // Queued: the caster is never stopped from inside one of its own slots.
  QObject::connect(caster, &zeqCaster::getThreadErrors, &app, [&app] { app.endRun(0); },
                   Qt::QueuedConnection);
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
    auto* thread = new zeqGetThread(cl.fileName, cl.format);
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
    caster->addStreamThread(thread);
  } else {
    caster->slotReadMountPoints();
    if (caster->staIDs.isEmpty()) {
      app.endRun(0);
      return 0;
    }
  }
  const int rc = app.exec();
  app.endRun(rc);
  // Late streams still write their files.
  zeqCaster::waitForLateStreams(kLateStreamWaitMs);
  return zeqApp::exitStatus(rc);
}
