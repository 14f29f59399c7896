// The help, about and flow-chart windows and the embedded pictures, through
// the window library as the program links it.
#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextBrowser>
#include <QTimer>
#include <QtTest>

#include "gui/zeqAboutDlg.h"
#include "gui/zeqFlowchartDlg.h"
#include "gui/zeqHlpDlg.h"
#include "gui/zeqHtml.h"
#include "support/ZeqTestMain.h"

namespace {
const QUrl kHelpUrl(QStringLiteral("qrc:/zeqhelp.html"));

// Compares the whole text, so a mnemonic ampersand in a label would keep the button from being
// found. Gives null when no button matches.
QPushButton* button(QWidget* window, const QString& text) {
  for (QPushButton* b : window->findChildren<QPushButton*>()) {
    if (b->text() == text) return b;
  }
  return nullptr;
}

// Measured in the application font at the time of the call. Tests that change the font must call
// it afterwards, or their expected sizes belong to the old font.
int charWidth() { return QFontMetrics(QApplication::font()).horizontalAdvance(QLatin1Char('w')); }

// Lets deferred deletions run.
void settle() {
  // Deferred deletions are sent by name because processEvents() alone does not carry them out when
  // no event loop is running.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}

// Both tests need a fully opaque pixel and leave a margin for shading. Red 40, green 80, blue 160
// is bluish, as 160 exceeds 40 + 60 and 80; red 240, green 130, blue 30 is orange, as 240 exceeds
// 30 + 100 and 130.
bool bluish(QRgb c) { return qAlpha(c) == 255 && qBlue(c) > qRed(c) + 60 && qBlue(c) > qGreen(c); }
bool orange(QRgb c) { return qAlpha(c) == 255 && qRed(c) > qBlue(c) + 100 && qRed(c) > qGreen(c); }
}  // namespace

// The tests create most windows with new and no parent, and rely on the windows deleting
// themselves when closed. A window that a test leaves open is closed by cleanup().
class TestHelpWindows : public QObject {
  Q_OBJECT
 private slots:
  void cleanup();
  void pictures();
  void helpWindowOpensAtTheTop_data();
  void helpWindowOpensAtTheTop();
  void backwardAndForwardFollowTheHistory();
  void linkActivatedFromTheKeyboard();
  void resourcePathLinksAreLeftToTheBrowser();
  void helpWindowsAreIndependent();
  void aboutWindowLayout_data();
  void aboutWindowLayout();
  void flowchartWindowLayout();
  void windowsAreDeletedWhenClosed_data();
  void windowsAreDeletedWhenClosed();
  void windowsDoNotKeepTheProgramAlive();
};

// Qt Test calls this after each test function and each data row, also after a failed one, so
// neither a changed font nor an open window reaches the next test.
void TestHelpWindows::cleanup() {
  QApplication::setFont(QFont());
  for (QWidget* w : QApplication::topLevelWidgets()) w->close();
  settle();
}

void TestHelpWindows::pictures() {
  const QPixmap chart(QStringLiteral(":zeqflowchart.png"));
  QVERIFY(!chart.isNull());
  QCOMPARE(chart.size(), QSize(720, 540));

  const QPixmap logoPixmap(QStringLiteral(":ntrip-logo.png"));
  QVERIFY(!logoPixmap.isNull());
  QCOMPARE(logoPixmap.size(), QSize(64, 64));
  const QImage logo = logoPixmap.toImage().convertToFormat(QImage::Format_ARGB32);
  // The last pixel of a 64 pixel side has index 63. The fifth point lies near the middle of the
  // bottom edge and must be transparent like the corners.
  for (const QPoint corner : {QPoint(0, 0), QPoint(63, 0), QPoint(0, 63), QPoint(63, 63), QPoint(32, 60)})
    QCOMPARE(qAlpha(logo.pixel(corner)), 0);
  // Blue wings on either side of an orange body.
  QVERIFY(bluish(logo.pixel(10, 34)));
  QVERIFY(bluish(logo.pixel(53, 34)));
  QVERIFY(orange(logo.pixel(30, 44)));

  const QImage chartImage = chart.toImage();
  // A QColor built from a QRgb ignores its alpha, so this checks the colour of the background and
  // not its opacity.
  QCOMPARE(QColor(chartImage.pixel(2, 2)), QColor(Qt::white));
}

void TestHelpWindows::helpWindowOpensAtTheTop_data() {
  QTest::addColumn<int>("pixelSize");
  // Zero leaves the application font as it is; the other rows set a pixel size.
  QTest::newRow("default font") << 0;
  QTest::newRow("small font") << 10;
  QTest::newRow("large font") << 24;
}

void TestHelpWindows::helpWindowOpensAtTheTop() {
  QFETCH(int, pixelSize);
  if (pixelSize > 0) {
    QFont f = QApplication::font();
    f.setPixelSize(pixelSize);
    QApplication::setFont(f);
  }
  // Taken after the font change, since the window is expected to size itself by the new font.
  const int w = charWidth();
  auto* dlg = new zeqHlpDlg(nullptr, kHelpUrl);
  // No show() was called here: the window has to show itself on construction.
  QVERIFY(dlg->isVisible());
  QVERIFY(!dlg->isModal());
  QCOMPARE(dlg->windowTitle(), QStringLiteral("Help Contents"));
  // The window is square and grows with the font: a character width of 8 pixels gives 480 by 480.
  QCOMPARE(dlg->size(), QSize(60 * w, 60 * w));

  auto* browser = dlg->findChild<zeqHtml*>();
  QVERIFY(browser);
  QVERIFY(browser->isReadOnly());
  QVERIFY(browser->toPlainText().startsWith(QLatin1String("OKV Ntrip Client (ZEQ) Version 1.6")));
  QVERIFY(browser->toPlainText().contains(QLatin1String("8.5 Links")));
  QCOMPARE(browser->verticalScrollBar()->value(), 0);

  for (const char* text : {"Backward", "Forward", "Close"}) {
    QPushButton* b = button(dlg, QLatin1String(text));
    QVERIFY2(b, text);
    QCOMPARE(b->maximumWidth(), 10 * w);
    // With no history yet, neither direction has anywhere to go, so Close alone is enabled.
    // QByteArray makes this a comparison of texts and not of pointers.
    QCOMPARE(b->isEnabled(), QByteArray(text) == "Close");
  }
  // Buttons left to right under the browser.
  QVERIFY(button(dlg, "Backward")->geometry().left() < button(dlg, "Forward")->geometry().left());
  QVERIFY(button(dlg, "Forward")->geometry().left() < button(dlg, "Close")->geometry().left());
  QVERIFY(button(dlg, "Close")->geometry().top() > browser->geometry().bottom());
}

void TestHelpWindows::backwardAndForwardFollowTheHistory() {
  auto* dlg = new zeqHlpDlg(nullptr, kHelpUrl);
  auto* browser = dlg->findChild<zeqHtml*>();
  QPushButton* backward = button(dlg, "Backward");
  QPushButton* forward = button(dlg, "Forward");

  // A link of the contents list, as the browser reports a click on it.
  emit browser->anchorClicked(QUrl(QStringLiteral("qrc:/zeqhelp.html#limits")));
  QCOMPARE(browser->source().fragment(), QStringLiteral("limits"));
  QVERIFY(browser->verticalScrollBar()->value() > 0);
  QVERIFY(backward->isEnabled());
  QVERIFY(!forward->isEnabled());

  // The history now holds the top of the document, limits and history. One step back lands on the
  // middle entry, where both buttons must be enabled.
  emit browser->anchorClicked(QUrl(QStringLiteral("qrc:/zeqhelp.html#history")));
  QTest::mouseClick(backward, Qt::LeftButton);
  QCOMPARE(browser->source().fragment(), QStringLiteral("limits"));
  QVERIFY(backward->isEnabled());
  QVERIFY(forward->isEnabled());

  // The first entry is the URL the window was opened with; it has no fragment and shows the top of
  // the document.
  QTest::mouseClick(backward, Qt::LeftButton);
  QCOMPARE(browser->source().fragment(), QString());
  QVERIFY(!backward->isEnabled());
  QVERIFY(forward->isEnabled());
  QCOMPARE(browser->verticalScrollBar()->value(), 0);

  // Two steps forward pass limits and end on the newest entry, which disables Forward again.
  QTest::mouseClick(forward, Qt::LeftButton);
  QTest::mouseClick(forward, Qt::LeftButton);
  QCOMPARE(browser->source().fragment(), QStringLiteral("history"));
  QVERIFY(backward->isEnabled());
  QVERIFY(!forward->isEnabled());
}

void TestHelpWindows::linkActivatedFromTheKeyboard() {
  // The browser's own link activation (Tab to the first link, Return).
  auto* dlg = new zeqHlpDlg(nullptr, kHelpUrl);
  auto* browser = dlg->findChild<zeqHtml*>();
  // The spy must exist before the keys are sent, as it records only the signals emitted after its
  // creation.
  QSignalSpy clicked(browser, &QTextBrowser::anchorClicked);
  // Key events go straight to the browser, whose focus handling picks the first link; in this
  // document that is the one to purpose.
  browser->setFocus();
  QTest::keyClick(browser, Qt::Key_Tab);
  QTest::keyClick(browser, Qt::Key_Return);
  QCOMPARE(clicked.count(), 1);
  QCOMPARE(browser->source().fragment(), QStringLiteral("purpose"));
  QVERIFY(button(dlg, "Backward")->isEnabled());
}

void TestHelpWindows::resourcePathLinksAreLeftToTheBrowser() {
  zeqHtml browser;
  browser.setSource(kHelpUrl);
  browser.slotAnchorClicked(QUrl(QStringLiteral(":zeqabout.html")));
  QCOMPARE(browser.source(), kHelpUrl);
  // The same slot does follow a qrc URL, which shows that the unchanged source above comes from
  // the form of the first URL.
  browser.slotAnchorClicked(QUrl(QStringLiteral("qrc:/zeqhelp.html#config")));
  QCOMPARE(browser.source(), QUrl(QStringLiteral("qrc:/zeqhelp.html#config")));
}

void TestHelpWindows::helpWindowsAreIndependent() {
  auto* first = new zeqHlpDlg(nullptr, kHelpUrl);
  auto* second = new zeqHlpDlg(nullptr, kHelpUrl);
  QVERIFY(first != second);
  QVERIFY(first->isVisible() && second->isVisible());
  // Navigates in the first window alone; a history or source shared between the windows would show
  // up in the second.
  emit first->findChild<zeqHtml*>()->anchorClicked(QUrl(QStringLiteral("qrc:/zeqhelp.html#ntrip")));
  QVERIFY(button(first, "Backward")->isEnabled());
  QVERIFY(!button(second, "Backward")->isEnabled());
  QCOMPARE(second->findChild<zeqHtml*>()->source(), kHelpUrl);
}

void TestHelpWindows::aboutWindowLayout_data() {
  // Adds the same three font rows, since data functions fill the table of the test being run.
  helpWindowOpensAtTheTop_data();
}

void TestHelpWindows::aboutWindowLayout() {
  QFETCH(int, pixelSize);
  if (pixelSize > 0) {
    QFont f = QApplication::font();
    f.setPixelSize(pixelSize);
    QApplication::setFont(f);
  }
  const int w = charWidth();
  auto* dlg = new zeqAboutDlg(nullptr);
  QVERIFY(dlg->isVisible());
  QVERIFY(!dlg->isModal());
  QCOMPARE(dlg->windowTitle(), QString());
  QCOMPARE(dlg->size(), QSize(60 * w, 60 * w));

  auto* grid = qobject_cast<QGridLayout*>(dlg->layout());
  QVERIFY(grid);
  // itemAtPosition() takes the row first, then the column, and gives null for an empty cell.
  auto* logo = qobject_cast<QLabel*>(grid->itemAtPosition(0, 0)->widget());
  QVERIFY(logo);
  // A QLabel holds either text or a picture, so the empty text goes with the pixmap checked next.
  QVERIFY(logo->text().isEmpty());
  QCOMPARE(logo->pixmap().size(), QSize(64, 64));
  auto* title = qobject_cast<QLabel*>(grid->itemAtPosition(0, 1)->widget());
  QVERIFY(title);
  QCOMPARE(title->text(), QStringLiteral("OKV Ntrip Client (ZEQ) Version 1.6"));

  auto* browser = qobject_cast<QTextBrowser*>(grid->itemAtPosition(1, 0)->widget());
  QVERIFY(browser);
  // A plain QTextBrowser is expected here, without the link handling of zeqHtml.
  QVERIFY(!qobject_cast<zeqHtml*>(browser));
  QCOMPARE(grid->itemAtPosition(1, 1)->widget(), browser);  // across both columns
  QVERIFY(browser->isReadOnly());
  QVERIFY(browser->toPlainText().contains(QLatin1String("without any warranty")));

  QLayoutItem* closeItem = grid->itemAtPosition(2, 1);
  auto* close = qobject_cast<QPushButton*>(closeItem->widget());
  QVERIFY(close);
  QCOMPARE(close->text(), QStringLiteral("Close"));
  QCOMPARE(close->maximumWidth(), 10 * w);
  QCOMPARE(closeItem->alignment(), Qt::AlignRight);
  // The cell to the left of Close holds nothing, so the button stands alone in its row.
  QVERIFY(!grid->itemAtPosition(2, 0));

  // Logo top left, title to its right, Close bottom right.
  QVERIFY(logo->geometry().right() < title->geometry().left());
  QVERIFY(browser->geometry().top() > logo->geometry().bottom());
  QVERIFY(close->geometry().top() > browser->geometry().bottom());
  // Allows up to two character widths for the margin between the button and the window's right
  // edge.
  QVERIFY(close->geometry().right() > dlg->width() - 2 * w);
}

void TestHelpWindows::flowchartWindowLayout() {
  // Both sizes run inside one test, so a failure at 10 pixels ends it before 24 is tried.
  for (int pixelSize : {10, 24}) {
    QFont f = QApplication::font();
    f.setPixelSize(pixelSize);
    QApplication::setFont(f);
    auto* dlg = new zeqFlowchartDlg(nullptr);
    QVERIFY(dlg->isVisible());
    QCOMPARE(dlg->windowTitle(), QString());
    auto* grid = qobject_cast<QGridLayout*>(dlg->layout());
    QVERIFY(grid);
    auto* chart = qobject_cast<QLabel*>(grid->itemAtPosition(0, 0)->widget());
    QVERIFY(chart);
    QVERIFY(chart->text().isEmpty());
    QCOMPARE(chart->pixmap().size(), QSize(720, 540));
    // The label must be at least as large as the picture, or part of the chart would be cut off.
    QVERIFY(chart->width() >= 720 && chart->height() >= 540);
    QLayoutItem* closeItem = grid->itemAtPosition(1, 0);
    auto* close = qobject_cast<QPushButton*>(closeItem->widget());
    QVERIFY(close);
    QCOMPARE(close->text(), QStringLiteral("Close"));
    QCOMPARE(closeItem->alignment(), Qt::AlignLeft);
    QCOMPARE(close->maximumWidth(), 10 * charWidth());
    // The window is as large as the picture and the button row need, not
    // a multiple of the font.
    QCOMPARE(dlg->size(), dlg->sizeHint());
    // Leaves less than 60 pixels for the margins beside the picture, at either font size.
    QVERIFY(dlg->width() < 720 + 60);
    // Deleted directly, so the next pass starts with no window of this one; a failed check returns
    // earlier and leaves the window to cleanup().
    delete dlg;
  }
}

void TestHelpWindows::windowsAreDeletedWhenClosed_data() {
  // The number picks the window to create: 0 for help, 1 for about, 2 for the flow chart.
  QTest::addColumn<int>("kind");
  QTest::addColumn<bool>("byEscape");
  QTest::newRow("help, Close") << 0 << false;
  QTest::newRow("about, Close") << 1 << false;
  QTest::newRow("flow chart, Close") << 2 << false;
  QTest::newRow("help, Escape") << 0 << true;
  QTest::newRow("about, Escape") << 1 << true;
  QTest::newRow("flow chart, Escape") << 2 << true;
}

void TestHelpWindows::windowsAreDeletedWhenClosed() {
  QFETCH(int, kind);
  QFETCH(bool, byEscape);
  // A QPointer turns null when its object is destroyed, which is how the end of the test can tell
  // that the window is gone.
  QPointer<QDialog> dlg;
  if (kind == 0) dlg = new zeqHlpDlg(nullptr, kHelpUrl);
  if (kind == 1) dlg = new zeqAboutDlg(nullptr);
  if (kind == 2) dlg = new zeqFlowchartDlg(nullptr);
  QVERIFY(dlg->isVisible());
  // Without a parent no other object would delete the window, so its deletion has to come from
  // closing it.
  QVERIFY(!dlg->parent());
  if (byEscape) {
    QTest::keyClick(dlg, Qt::Key_Escape);
  } else {
    QTest::mouseClick(button(dlg, "Close"), Qt::LeftButton);
  }
  // Deletion on close is deferred, so the pointer may be checked only after the pending deletions
  // have run.
  settle();
  QVERIFY(dlg.isNull());
}

void TestHelpWindows::windowsDoNotKeepTheProgramAlive() {
  // A stand-in for the main window: closing it is the last window closing,
  // whatever help, about or flow-chart windows are still open.
  auto* mainWindow = new QWidget;
  mainWindow->setAttribute(Qt::WA_DeleteOnClose);
  mainWindow->show();
  QPointer<QDialog> help = new zeqHlpDlg(nullptr, kHelpUrl);
  QPointer<QDialog> about = new zeqAboutDlg(nullptr);
  QPointer<QDialog> chart = new zeqFlowchartDlg(nullptr);
  // Qt ignores windows without this attribute when it decides whether the last window has closed.
  for (QDialog* d : {help.data(), about.data(), chart.data()}) QVERIFY(!d->testAttribute(Qt::WA_QuitOnClose));

  // The event loop ends when the stand-in closes; a guard ends it with 1
  // should the other windows keep it running.
  QTimer guard;
  guard.setSingleShot(true);
  // exit(1) gives exec() a result that differs from the 0 of a normal quit, so a timeout fails the
  // comparison below instead of hanging the test.
  connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
  guard.start(5000);
  // A zero timer fires once the event loop runs, so the close happens inside exec(). Closing
  // earlier would ask the program to quit before there was a loop to end.
  QTimer::singleShot(0, mainWindow, &QWidget::close);
  QCOMPARE(QApplication::exec(), 0);
  guard.stop();
  // Ending the program closed them, and closing deleted them.
  settle();
  // The test closes none of these three itself, so null pointers show that quitting closed them
  // and that each was then deleted.
  QVERIFY(!help && !about && !chart);
}

ZEQ_TEST_MAIN(TestHelpWindows)
#include "test_helpWindows.moc"
