// Pictures of the help, about and flow-chart windows on a real display.
//   zeq_screens_help OUTPUT_DIR
// There may be no window manager: each window is grabbed itself.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollBar>
#include <QUrl>
#include <cstdio>

#include "gui/zeqAboutDlg.h"
#include "gui/zeqFlowchartDlg.h"
#include "gui/zeqHlpDlg.h"
#include "gui/zeqHtml.h"

namespace {
void settle(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool save(QWidget* window, const QDir& dir, const QString& name) {
  settle(300);
  const QString path = dir.filePath(name);
  if (window->grab().save(path, "PNG")) {
    std::printf("%s\n", qPrintable(path));
    return true;
  }
  std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
  return false;
}

// The logo six times enlarged on a chequered ground, so that its transparent
// pixels show.
bool saveLogoEnlarged(const QDir& dir) {
  const QPixmap logo(QStringLiteral(":ntrip-logo.png"));
  QPixmap out(logo.size() * 6);
  QPainter p(&out);
  for (int y = 0; y < out.height(); y += 16)
    for (int x = 0; x < out.width(); x += 16)
      p.fillRect(x, y, 16, 16, ((x + y) / 16) % 2 ? QColor(200, 200, 200) : QColor(255, 255, 255));
  p.drawPixmap(out.rect(), logo);
  p.end();
  const QString path = dir.filePath(QStringLiteral("logo-enlarged.png"));
  std::printf("%s\n", qPrintable(path));
  return out.save(path, "PNG");
}
}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: zeq_screens_help OUTPUT_DIR\n");
    return 2;
  }
  QDir dir(QString::fromLocal8Bit(argv[1]));
  if (!dir.mkpath(QStringLiteral("."))) return 1;
  QApplication::setWindowIcon(QIcon(QStringLiteral(":ntrip-logo.png")));

  bool ok = true;
  auto* help = new zeqHlpDlg(nullptr, QUrl(QStringLiteral("qrc:/zeqhelp.html")));
  ok = save(help, dir, QStringLiteral("help-contents-top.png")) && ok;
  // A link of the contents list, as a click on it reports it.
  auto* browser = help->findChild<zeqHtml*>();
  emit browser->anchorClicked(QUrl(QStringLiteral("qrc:/zeqhelp.html#syncport")));
  ok = save(help, dir, QStringLiteral("help-contents-after-link.png")) && ok;
  help->close();

  auto* about = new zeqAboutDlg(nullptr);
  ok = save(about, dir, QStringLiteral("about.png")) && ok;
  about->close();

  auto* chart = new zeqFlowchartDlg(nullptr);
  ok = save(chart, dir, QStringLiteral("flow-chart.png")) && ok;
  chart->close();

  ok = saveLogoEnlarged(dir) && ok;
  settle(100);
  return ok ? 0 : 1;
}
