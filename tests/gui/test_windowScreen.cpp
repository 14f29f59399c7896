// The main window on a small screen (1024 x 768, the offscreen platform's
// screen set by a configuration file): every tab title whole and within
// reach, and the tool bar with Start and Stop on the screen, at the default
// font and at a larger one, whether chosen in the window or stored.
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include "WindowTestSupport.h"
#include "support/ZeqTestMain.h"

using namespace windowtest;

namespace {
const QSize kScreen(1024, 768);
const int kLargePointSize = 12;

QRect globalRect(const QWidget* widget, const QRect& rect) {
  return QRect(widget->mapToGlobal(rect.topLeft()), rect.size());
}

QFont largeFont() {
  QFont font = QApplication::font();
  font.setPointSize(kLargePointSize);
  return font;
}

// Each tab, once current, stands whole in the part of the tab bar that shows
// (beside its scroll buttons, if any) and within the window, with room for
// its whole title.
void everyTabReadable(zeqWindow& window) {
  auto* tabs = part<QTabWidget>(window, QStringLiteral("optionTabs"));
  QTabBar* bar = tabs->tabBar();
  for (int i = 0; i < tabs->count(); ++i) {
    tabs->setCurrentIndex(i);
    QCoreApplication::processEvents();
    const QRect tab = bar->tabRect(i);
    const QString title = tabs->tabText(i);
    QVERIFY2(bar->rect().contains(tab), qPrintable(title));
    QVERIFY2(window.geometry().contains(globalRect(bar, tab)), qPrintable(title));
    for (const QToolButton* button : bar->findChildren<QToolButton*>()) {
      if (button->isVisible()) QVERIFY2(!button->geometry().intersects(tab), qPrintable(title));
    }
    QVERIFY2(tab.width() > bar->fontMetrics().horizontalAdvance(title), qPrintable(title));
  }
}

// The window within the screen's available area, Start and Stop in sight.
void toolBarOnScreen(zeqWindow& window) {
  const QRect area = window.screen()->availableGeometry();
  QVERIFY2(area.contains(window.frameGeometry()),
           qPrintable(QStringLiteral("%1,%2 %3x%4").arg(window.frameGeometry().x()).arg(window.frameGeometry().y())
                          .arg(window.frameGeometry().width()).arg(window.frameGeometry().height())));
  for (const char* name : {"actionStartButton", "actionStopButton", "actionAddMountPointsButton"}) {
    auto* button = part<QWidget>(window, QLatin1String(name));
    QVERIFY(button);
    QVERIFY2(button->isVisible(), name);
    const QRect onScreen = globalRect(button, button->rect());
    QVERIFY2(window.geometry().contains(onScreen), name);
    QVERIFY2(area.contains(onScreen), name);
  }
}
}  // namespace

class TestWindowScreen : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry().size(), kScreen);
  }
  void init() { clearStore(); }
  void cleanup() { QApplication::setFont(QFont()); }

  void defaultFont() {
    zeqWindow window;
    const int w = QFontMetrics(window.font()).horizontalAdvance('w');
    // The minimum fits this screen and is kept.
    QCOMPARE(window.minimumSize(), QSize(80 * w, 65 * w));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    everyTabReadable(window);
    toolBarOnScreen(window);
  }

  void largerFontChosen() {
    zeqWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.move(window.screen()->availableGeometry().topLeft() + QPoint(100, 150));
    chooseFont(window, largeFont());
    QCOMPARE(QApplication::font().pointSize(), kLargePointSize);
    const int w = QFontMetrics(QApplication::font()).horizontalAdvance('w');
    QVERIFY(80 * w > kScreen.height());  // the case in point: 80 w do not fit
    QCoreApplication::processEvents();
    toolBarOnScreen(window);
    everyTabReadable(window);
    // Resized to 60 w by 80 w where that fits, the minimum with it.
    QCOMPARE(window.size().width(), 60 * w);
    QCOMPARE(window.minimumSize(), window.size());
  }

  // As start-up makes the stored font the application font.
  void largerFontStored() {
    QApplication::setFont(largeFont());
    zeqWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    toolBarOnScreen(window);
    everyTabReadable(window);
  }
};

// The offscreen platform with one screen of kScreen, named on the command
// line (which wins over the platform that the application object sets).
int main(int argc, char* argv[]) {
  QTemporaryDir dir;
  const QString config = dir.filePath(QStringLiteral("screen.json"));
  QFile file(config);
  if (!file.open(QIODevice::WriteOnly)) return 2;
  file.write(QStringLiteral("{\"screens\": [{\"name\": \"small\", \"x\": 0, \"y\": 0, \"width\": %1, "
                            "\"height\": %2, \"logicalDpi\": 96}]}")
                 .arg(kScreen.width())
                 .arg(kScreen.height())
                 .toUtf8());
  file.close();
  const QByteArray platform = "offscreen:configfile=" + config.toLocal8Bit();
  std::vector<char*> args(argv, argv + argc);
  char platformFlag[] = "-platform";
  args.insert(args.begin() + 1, {platformFlag, const_cast<char*>(platform.constData())});
  int count = int(args.size());
  args.push_back(nullptr);
  TestWindowScreen test;
  return runWithZeqApp(count, args.data(), &test);
}

#include "test_windowScreen.moc"
