/*
 * Prepares the settings, then runs either the window or, without a GUI, a caster with its streams
 * until the event loop ends. In the second case the caster hangs on the application object, and
 * whichever path ends the run deletes it and clears the pointer.
 */
#include <QDate>
#include <QFont>
#include <QIcon>
#include <QSettings>
#include <QSocketNotifier>
#include <QTime>
#include <csignal>
#include <cstdio>
#include <unistd.h>

#include "core/zeqApp.h"
#include "core/zeqCaster.h"
#include "core/zeqGetThread.h"
#include "core/zeqStartup.h"
#include "gui/zeqWindow.h"

namespace {
// The signal handler writes to the second end, and a notifier in the event loop watches the first.
// Both stay -1 until the pipe exists.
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
    // One interrupt is enough: later bytes stay unread, so the quit slot is not called from here
    // again.
    notifier->setEnabled(false);
    std::fputs("Program Interrupted by Ctrl-C\n", stdout);
    std::fflush(stdout);
    app.slotQuit();
  });
  // Installed last, so that the pipe and its notifier exist before the first signal can reach the
  // handler.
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

// Ends the run from the main thread: streams stopped, buffers written, files
// closed, then the event loop ends with the given code.
void endRun(zeqApp& app, int code) {
  delete app.caster;
  // Cleared because main() deletes the same pointer after exec(); deleting null does nothing.
  app.caster = nullptr;
  // Before exec() has started this has no effect, so callers at that stage return their own code.
  app.exit(code);
}

int runWindow(zeqApp& app) {
  const QString fontText = QSettings().value(QStringLiteral("font")).toString();
  QFont font;
  // An empty or unreadable font entry leaves the default font in place.
  if (!fontText.isEmpty() && font.fromString(fontText)) QApplication::setFont(font);
  // A null icon when the picture is not built in.
  QApplication::setWindowIcon(QIcon(QStringLiteral(":ntrip-logo.png")));
  auto* window = new zeqWindow();
  window->show();
  const int rc = app.exec();
  // The window (and the caster it may still own) goes before the application.
  delete window;
  return rc;
}
}  // namespace

int main(int argc, char* argv[]) {
  // Parsed before the application object exists, since its constructor needs the GUI flag.
  const zeqStartup::CommandLine cl = zeqStartup::parseCommandLine(argc, argv);

  zeqStartup::setSettingsIdentity();
  zeqStartup::protectSettingsFile();
  zeqStartup::writeDefaultsIfEmpty();
  zeqStartup::trimCasterHostList();
  QSettings().sync();
  // Repeated because sync() may just have created or rewritten the file.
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
  QObject::connect(caster, &zeqCaster::getThreadErrors, &app, &QCoreApplication::quit);
  app.slotMessage("============ Start ZEQ ============");

  if (cl.offline) {
    const QDate date = QDate::fromString(cl.dateText, Qt::ISODate);
    const QTime time = QTime::fromString(cl.timeText, QStringLiteral("HH:mm:ss"));
    if (cl.fileName.isEmpty() || cl.format.isEmpty() || !date.isValid() || !time.isValid()) {
      endRun(app, 1);
      return usage();
    }
    // Must come before the stream thread is created, so that it finds the file's time and not the
    // system's.
    app.setOfflineClock(QDateTime(date, time, Qt::UTC));
    auto* thread = new zeqGetThread(cl.fileName, cl.format);
    // The constructor can already report a failure. The caster does not have the thread yet, so it
    // is deleted here.
    if (!thread->offlineFailure().isEmpty()) {
      std::fprintf(stderr, "%s\n", thread->offlineFailure().constData());
      delete thread;
      endRun(app, 1);
      return 1;
    }
    // With the application as context object the lambda runs in the main thread, not in the one
    // that is finishing.
    QObject::connect(thread, &QThread::finished, &app, [&app, thread]() {
      // Copied before endRun() deletes the caster to which the thread was handed.
      const QByteArray failure = thread->offlineFailure();
      if (!failure.isEmpty()) std::fprintf(stderr, "%s\n", failure.constData());
      endRun(app, failure.isEmpty() ? 0 : 1);
    });
    caster->addStreamThread(thread);
  } else {
    caster->slotReadMountPoints();
    // With no stations the event loop is not entered and the run ends with code 0.
    if (caster->staIDs.isEmpty()) {
      endRun(app, 0);
      return 0;
    }
  }
  const int rc = app.exec();
  delete app.caster;
  app.caster = nullptr;
  return rc;
}
