// Pictures of the main window on a real display: two live streams from a
// local test caster, started, one picture per option tab with the byte
// counters running, and one of the whole screen. With a point size, that
// font is chosen through File > Select Font first. The pictures are named
// by the screen's size (and the font size chosen).
// Usage: zeq_screens_window OUTDIR [POINT_SIZE]
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFontDialog>
#include <QPixmap>
#include <QScreen>
#include <QSettings>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <cstdlib>

#include "app/zeqApp.h"
#include "app/zeqStartup.h"
#include "gui/zeqWindow.h"
#include "support/LiveRtcm3.h"
#include "support/ModalAnswerer.h"
#include "support/TestCaster.h"

namespace {
// The ICY answer goes out with no wait, then the frames follow at 200 ms each, so the stream is
// still running, and the counters still moving, while the pictures are taken one after another.
TestCaster::Script liveStream() {
  TestCaster::Script script;
  script.steps << TestCaster::Step{"ICY 200 OK\r\n", 0};
  for (const QByteArray& frame : liveRtcm3Epochs(600)) script.steps << TestCaster::Step{frame, 200};
  return script;
}

// A QSettings without arguments writes wherever main() has pointed the default format and path, so
// this runs after that redirection. Each mount point entry is one string of words separated by
// spaces: the URL with its account, the format, latitude, longitude and "no".
void fillStore(const TestCaster& caster, const QDir& work) {
  QSettings s;
  s.setValue("mountPoints",
             QStringList{caster.streamUrl("WTZR0", "user", "secret").toString() + " RTCM_3 49.14 12.88 no",
                         caster.streamUrl("FFMJ1", "user", "secret").toString() + " RTCM_3 50.09 8.66 no"});
  s.setValue("logFile", work.filePath("zeq.log"));
  s.setValue("rnxPath", work.filePath("rinex"));
  s.setValue("rnxIntr", "15 min");
  s.setValue("rnxSampl", 5);
  s.setValue("rnxSkel", "SKL");
  s.setValue("rnxV3", 2);
  s.setValue("ephPath", work.filePath("nav"));
  s.setValue("ephIntr", "1 day");
  s.setValue("corrPath", work.filePath("corr"));
  s.setValue("corrIntr", "1 hour");
  s.setValue("corrTime", 5);
  s.setValue("outFile", work.filePath("obs.txt"));
  s.setValue("waitTime", 5);
  s.setValue("obsRate", "5 Hz");
  s.setValue("adviseFail", 15);
  s.setValue("adviseReco", 5);
  s.setValue("perfIntr", "1 min");
  s.setValue("onTheFlyInterval", "1 hour");
  s.sync();
  // Only the three directories are made here; the log and observation files are just named in the
  // store.
  work.mkpath("rinex");
  work.mkpath("nav");
  work.mkpath("corr");
}

// Turns the text in column 6 back into bytes: "2.5 kb" gives 2500 and "1.2 Mb" gives 1200000,
// while any other unit leaves the figure as it is. A missing cell, or a text that is not exactly
// two words, counts as 0, so the caller simply keeps waiting.
double counted(const QTableWidget* table, int row) {
  const QTableWidgetItem* item = table->item(row, 6);
  if (!item) return 0;
  const QStringList parts = item->text().simplified().split(' ');
  if (parts.size() != 2) return 0;
  const double figure = parts[0].toDouble();
  return parts[1] == "kb" ? figure * 1e3 : parts[1] == "Mb" ? figure * 1e6 : figure;
}

QString slug(QString title) { return title.toLower().replace(' ', '-'); }

// Written paths go to stdout and failures to stderr, so stdout is a plain list of the pictures
// made.
bool save(const QPixmap& picture, const QString& file) {
  if (picture.save(file)) {
    std::printf("%s\n", qPrintable(file));
    return true;
  }
  std::fprintf(stderr, "zeq_screens_window: cannot write %s\n", qPrintable(file));
  return false;
}
}  // namespace

int main(int argc, char* argv[]) {
  const QString outDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
  // A text that is not a number gives 0, which leaves the font alone just as a missing argument
  // does.
  const int pointSize = argc > 2 ? std::atoi(argv[2]) : 0;
  // Declared before the application and the caster, so both directories are removed after those
  // are destroyed.
  QTemporaryDir store;
  QTemporaryDir work;
  zeqStartup::setSettingsIdentity();
  QSettings::setDefaultFormat(QSettings::IniFormat);
  // setPath() has no effect on QSettings objects that already exist, so it comes before the
  // application is built.
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, store.path());
  zeqApp app(argc, argv, true);
  zeqStartup::writeDefaultsIfEmpty();

  TestCaster caster;
  caster.setDefaultScript(liveStream());
  caster.setScript("/", TestCaster::sourceTable(
                            "STR;WTZR0;Wettzell;RTCM 3;1004(1);2;GPS;EUREF;DEU;49.14;12.88;0;0;rx;none;B;N;9600;\r\n"
                            "STR;FFMJ1;Frankfurt;RTCM 3;1004(1);2;GPS;EUREF;DEU;50.09;8.66;0;0;rx;none;B;N;9600;"));
  // Comes after the defaults, so these values replace them, and before the window is created.
  fillStore(caster, QDir(work.path()));

  auto* window = new zeqWindow();
  window->show();
  if (!QTest::qWaitForWindowExposed(window, 10000)) {
    std::fprintf(stderr, "zeq_screens_window: the window was not shown\n");
    return 1;
  }
  if (pointSize > 0) {
    QFont font = QApplication::font();
    font.setPointSize(pointSize);
    // Set up before the action is triggered, so that it is in place when the dialog opens. The
    // font is captured by reference and outlives the trigger() call in this block.
    ModalAnswerer answer([&font](QDialog* d) {
      if (auto* dialog = qobject_cast<QFontDialog*>(d)) dialog->setCurrentFont(font);
      d->accept();
    });
    window->findChild<QAction*>("actionSelectFont")->trigger();
  }
  window->findChild<QAction*>("actionStart")->trigger();

  const auto* table = window->findChild<QTableWidget*>("streamTable");
  QDeadlineTimer deadline(30000);
  while (!deadline.hasExpired() && (counted(table, 0) < 2000 || counted(table, 1) < 2000)) QTest::qWait(100);
  // Looks at the counters again instead of the deadline, since they may have got there during the
  // last wait. Both rows must reach 2000 bytes; one running stream is not enough.
  if (counted(table, 0) < 2000 || counted(table, 1) < 2000) {
    std::fprintf(stderr, "zeq_screens_window: the byte counters do not run\n");
    return 1;
  }

  QDir().mkpath(outDir);
  QScreen* screen = window->screen();
  // For example "1920x1080", or "1920x1080-14pt" when a font size was chosen.
  QString kind = QStringLiteral("%1x%2").arg(screen->size().width()).arg(screen->size().height());
  if (pointSize > 0) kind += QStringLiteral("-%1pt").arg(pointSize);
  auto* tabs = window->findChild<QTabWidget*>("optionTabs");
  int failures = 0;
  for (int i = 0; i < tabs->count(); ++i) {
    tabs->setCurrentIndex(i);
    QTest::qWait(700);  // counters move on between the pictures
    const QString file = QDir(outDir).filePath(
        QStringLiteral("window-%1-%2-%3.png").arg(kind).arg(i + 1).arg(slug(tabs->tabText(i))));
    // A picture that cannot be written is counted and the rest are still taken; the exit code
    // reports it at the end.
    if (!save(window->grab(), file)) ++failures;
  }
  // Where the window stands on the screen, its frame and tool bar included.
  if (!save(screen->grabWindow(0), QDir(outDir).filePath(QStringLiteral("screen-%1.png").arg(kind))))
    ++failures;
  // The caster goes with the window, before the application.
  delete window;
  return failures == 0 ? 0 : 1;
}
