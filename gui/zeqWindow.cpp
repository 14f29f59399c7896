/*
 * Builds the operator's main window and runs the retrieval of streams from it. Options and stream
 * rows are filled from QSettings; Start writes them back before it creates a caster, which takes
 * its stream list from that store. The caster reports its threads, and each is tied to the byte
 * counter of its row. A caster exists only during a run and is ended through deleteCaster().
 * rowsSource remembers the stored list the table was last in step with. Actions must exist before
 * the menus and the table that use them, and widgets before their help texts.
 */
#include "gui/zeqWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QFontDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QSettings>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextBrowser>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWhatsThis>
#include <memory>
#include <utility>

#include "app/zeqApp.h"
#include "app/zeqCaster.h"
#include "stream/zeqGetThread.h"
#include "app/zeqStartup.h"
#include "core/zeqHelpers.h"
#include "core/zeqVersion.h"
#include "gui/zeqAboutDlg.h"
#include "gui/zeqFlowchartDlg.h"
#include "gui/zeqHlpDlg.h"
#include "gui/zeqNoBlankDelegate.h"
#include "gui/zeqOptionTabs.h"
#include "gui/zeqOptionWidgets.h"
#include "gui/zeqStreamRow.h"
#include "gui/zeqTableDlg.h"
#include "gui/zeqTableItem.h"
#include "gui/zeqWhatsThis.h"

namespace {
// Counts characters, not messages, so the oldest line may be cut in the middle. With 9990
// characters in the pane, a 20-character message adds 1 newline, 18 for the time and 20, giving
// 10029; the first 29 are dropped.
const int kLogPaneChars = 10000;
const QString kIntervals = QStringLiteral("1 min,2 min,5 min,10 min,15 min,30 min,1 hour,1 day");

int charWidth(const QFont& font) { return QFontMetrics(font).horizontalAdvance(QLatin1Char('w')); }

// The order must follow the column numbers of zeqStreamRow, because labels are assigned by
// position. No label may contain a comma, which would split it in two and shift the ones after it.
const QStringList& columnLabels() {
  static const QStringList labels =
      QStringLiteral("account,broadcaster:port / mountpoint,decoder,lat,long,nmea,bytes")
          .split(QLatin1Char(','));
  return labels;
}

void logMessage(const QByteArray& msg) {
  if (zeqApp* app = zeqApp::instance()) app->slotMessage(msg);
}
}  // namespace

zeqWindow::zeqWindow() : QMainWindow(nullptr), caster(nullptr) {
  const int w = charWidth(font());
  setMinimumSize(fittedToScreen(QSize(80 * w, 65 * w)));
  setWindowTitle(zeqVersion::longName());
  if (zeqApp* app = zeqApp::instance()) {
    // The default connection type queues a message emitted in another thread, so the pane is
    // touched in the window's own thread.
    connect(app, &zeqApp::newMessage, this, &zeqWindow::slotWindowMessage);
  }

  actionHelpContents = newAction("actionHelpContents", tr("&Help Contents"), &zeqWindow::slotHelp);
  actionAbout = newAction("actionAbout", tr("&About ZEQ"), &zeqWindow::slotAbout);
  actionFlowChart = newAction("actionFlowChart", tr("&Flow Chart"), &zeqWindow::slotFlowchart);
  actionSelectFont = newAction("actionSelectFont", tr("Select &Font"), &zeqWindow::slotFontSel);
  actionSaveOptions =
      newAction("actionSaveOptions", tr("&Save && Activate Options"), &zeqWindow::slotSaveOptions);
  // Not made by newAction(), which takes void slots of this class. Going through close() leads to
  // closeEvent(), so quitting from the menu asks the same question as closing the window.
  actionQuit = new QAction(tr("&Quit"), this);
  actionQuit->setObjectName(QStringLiteral("actionQuit"));
  connect(actionQuit, &QAction::triggered, this, &QWidget::close);
  actionAddMountPoints =
      newAction("actionAddMountPoints", tr("Add &Mountpoints"), &zeqWindow::slotAddMountPoints);
  actionDeleteMountPoints = newAction("actionDeleteMountPoints", tr("&Delete Mountpoints"),
                                      &zeqWindow::slotDeleteMountPoints);
  actionDeleteMountPoints->setEnabled(false);
  actionStart = newAction("actionStart", tr("Sta&rt"), &zeqWindow::slotGetData);
  actionStop = newAction("actionStop", tr("Sto&p"), &zeqWindow::slotStop);
  actionStop->setEnabled(false);
  actionWhatsThis = newAction("actionWhatsThis", tr("Help=Shift+F1"), &zeqWindow::slotWhatsThis);

  buildMenus();
  buildToolBar();
  createOptionWidgets(w);
  // Must follow the creation of the actions: loading the rows disables actionStart when the stored
  // list is empty.
  createStreamTable(w);

  logPane = new QTextBrowser(this);
  logPane->setObjectName(QStringLiteral("logPane"));
  logPane->setReadOnly(true);
  // Logged caster answers are shown as they came: no markup, no links, no
  // resources loaded on their behalf.
  logPane->setAcceptRichText(false);
  logPane->setOpenLinks(false);
  logPane->setOpenExternalLinks(false);
  // Set after setReadOnly(), which chooses interaction flags of its own and would overwrite these.
  logPane->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);

  setWhatsThisTexts();

  centralPane = new QWidget(this);
  centralPane->setObjectName(QStringLiteral("centralPane"));
  setCentralWidget(centralPane);
  QTabWidget* tabs = zeqOptionTabs::build(this, w);

  // Adding a widget to the layout makes it a child of centralPane; findChild() from the window
  // still reaches it, as it searches all levels.
  auto* layout = new QVBoxLayout(centralPane);
  layout->addWidget(tabs);
  layout->addWidget(streamTable);
  layout->addWidget(logPane);
}

// Ends a run while the window's members still exist. Left to the QObject parent, the caster would
// be deleted only after this class's part of the window is gone.
zeqWindow::~zeqWindow() { deleteCaster(); }

// The object name matters beyond look-ups: buildToolBar() derives the button names from it. The
// slot takes no argument, so the checked flag of triggered() is dropped.
QAction* zeqWindow::newAction(const char* name, const QString& text, void (zeqWindow::*slot)()) {
  auto* action = new QAction(text, this);
  action->setObjectName(QLatin1String(name));
  connect(action, &QAction::triggered, this, slot);
  return action;
}

void zeqWindow::buildMenus() {
  fileMenu = menuBar()->addMenu(tr("&File"));
  fileMenu->setObjectName(QStringLiteral("fileMenu"));
  fileMenu->addAction(actionSelectFont);
  fileMenu->addSeparator();
  fileMenu->addAction(actionSaveOptions);
  fileMenu->addSeparator();
  fileMenu->addAction(actionQuit);

  helpMenu = menuBar()->addMenu(tr("&Help"));
  helpMenu->setObjectName(QStringLiteral("helpMenu"));
  helpMenu->addAction(actionHelpContents);
  helpMenu->addAction(actionFlowChart);
  helpMenu->addAction(actionAbout);
}

void zeqWindow::buildToolBar() {
  auto* toolBar = new QToolBar(this);
  toolBar->setObjectName(QStringLiteral("toolBar"));
  addToolBar(Qt::BottomToolBarArea, toolBar);
  toolBar->setMovable(false);
  for (QAction* action :
       {actionAddMountPoints, actionDeleteMountPoints, actionStart, actionStop}) {
    // A tool button shows the icon text, which drops the mnemonic unless it
    // is given with its ampersand; the button then takes Alt+letter.
    action->setIconText(action->text());
    toolBar->addAction(action);
  }
  auto* spacer = new QLabel(QString(35, QLatin1Char(' ')), toolBar);
  spacer->setObjectName(QStringLiteral("toolBarSpacer"));
  toolBar->addWidget(spacer);
  toolBar->addAction(actionWhatsThis);
  // Names each button after its action, for example actionStartButton. The spacer's action was
  // made by the tool bar and has no name, so the spacer keeps the name it was given.
  for (QAction* action : toolBar->actions()) {
    if (QWidget* button = toolBar->widgetForAction(action)) {
      if (!action->objectName().isEmpty())
        button->setObjectName(action->objectName() + QStringLiteral("Button"));
    }
  }
}

// Each widget is created under its settings key, and slotSaveOptions() uses the object name as the
// key when it writes the value back. A new option therefore has to be added both here and to the
// list there, or edits to it are not stored.
void zeqWindow::createOptionWidgets(int w) {
  QSettings s;
  using O = zeqOptionWidgets;
  const QString sec = QStringLiteral(" sec");
  const QString min = QStringLiteral(" min");
  proxyHost = O::lineEdit(this, s, QStringLiteral("proxyHost"));
  proxyPort = O::lineEdit(this, s, QStringLiteral("proxyPort"), 9 * w);
  outFile = O::lineEdit(this, s, QStringLiteral("outFile"));
  outPort = O::lineEdit(this, s, QStringLiteral("outPort"), 9 * w);
  outUPort = O::lineEdit(this, s, QStringLiteral("outUPort"), 9 * w);
  outEphPort = O::lineEdit(this, s, QStringLiteral("outEphPort"), 9 * w);
  corrPort = O::lineEdit(this, s, QStringLiteral("corrPort"), 9 * w);
  rnxPath = O::lineEdit(this, s, QStringLiteral("rnxPath"));
  ephPath = O::lineEdit(this, s, QStringLiteral("ephPath"));
  corrPath = O::lineEdit(this, s, QStringLiteral("corrPath"));
  messTypes = O::lineEdit(this, s, QStringLiteral("messTypes"), 20 * w);
  rnxV3 = O::checkBox(this, s, QStringLiteral("rnxV3"));
  ephV3 = O::checkBox(this, s, QStringLiteral("ephV3"));
  rnxSkel = O::lineEdit(this, s, QStringLiteral("rnxSkel"), 5 * w);
  rnxScript = O::lineEdit(this, s, QStringLiteral("rnxScript"));
  logFile = O::lineEdit(this, s, QStringLiteral("logFile"));
  rnxIntr = O::comboBox(this, s, QStringLiteral("rnxIntr"), kIntervals, 9 * w);
  ephIntr = O::comboBox(this, s, QStringLiteral("ephIntr"), kIntervals, 9 * w);
  corrIntr = O::comboBox(this, s, QStringLiteral("corrIntr"), kIntervals, 9 * w);
  rnxSampl = O::spinBox(this, s, QStringLiteral("rnxSampl"), 0, 60, 5, sec, 9 * w);
  binSampl = O::spinBox(this, s, QStringLiteral("binSampl"), 0, 60, 5, sec, 9 * w);
  rnxAppend = O::checkBox(this, s, QStringLiteral("rnxAppend"));
  makePause = O::checkBox(this, s, QStringLiteral("makePause"));
  waitTime = O::spinBox(this, s, QStringLiteral("waitTime"), 1, 30, 1, sec, 9 * w);
  corrTime = O::spinBox(this, s, QStringLiteral("corrTime"), 1, 30, 1, sec, 9 * w);
  // The leading comma puts an empty choice first. The help text describes an empty field as the
  // default, which bypasses the handling of corrupted streams.
  obsRate = O::comboBox(this, s, QStringLiteral("obsRate"),
                        QStringLiteral(",0.1 Hz,0.2 Hz,0.5 Hz,1 Hz,5 Hz"), 9 * w);
  adviseFail = O::spinBox(this, s, QStringLiteral("adviseFail"), 0, 60, 1, min, 9 * w);
  adviseReco = O::spinBox(this, s, QStringLiteral("adviseReco"), 0, 60, 1, min, 9 * w);
  adviseScript = O::lineEdit(this, s, QStringLiteral("adviseScript"));
  perfIntr = O::comboBox(this, s, QStringLiteral("perfIntr"),
                         QStringLiteral(",1 min,5 min,15 min,1 hour,6 hours,1 day"), 9 * w);
  onTheFlyInterval = O::comboBox(this, s, QStringLiteral("onTheFlyInterval"),
                                 QStringLiteral("1 day,1 hour,1 min"), 9 * w);
}

void zeqWindow::createStreamTable(int w) {
  streamTable = new QTableWidget(0, zeqStreamRow::ColumnCount, this);
  streamTable->setObjectName(QStringLiteral("streamTable"));
  QHeaderView* header = streamTable->horizontalHeader();
  header->resizeSection(zeqStreamRow::Caster, 34 * w);
  header->resizeSection(zeqStreamRow::Decoder, 9 * w);
  header->resizeSection(zeqStreamRow::Latitude, 7 * w);
  header->resizeSection(zeqStreamRow::Longitude, 7 * w);
  header->resizeSection(zeqStreamRow::Nmea, 5 * w);
  header->setSectionResizeMode(QHeaderView::Interactive);
  header->setStretchLastSection(true);
  streamTable->setHorizontalHeaderLabels(columnLabels());
  streamTable->setGridStyle(Qt::NoPen);
  streamTable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  streamTable->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Whole rows are selected, which lets slotDeleteMountPoints() look at a single cell to know
  // whether its row is selected.
  streamTable->setSelectionBehavior(QAbstractItemView::SelectRows);
  streamTable->hideColumn(zeqStreamRow::Account);
  // The view does not take ownership of a delegate, so the table is passed as its parent and
  // deletes it.
  streamTable->setItemDelegate(new zeqNoBlankDelegate(streamTable));
  connect(streamTable, &QTableWidget::itemSelectionChanged, this, &zeqWindow::slotSelectionChanged);
  reloadMountPointTable();
}

void zeqWindow::setWhatsThisTexts() {
  for (const QString& name : zeqWhatsThis::names()) {
    // A name without a widget is skipped. This has to run after the option widgets, the table and
    // the log pane are created, since later ones would get no text.
    if (QWidget* widget = findChild<QWidget*>(name)) widget->setWhatsThis(zeqWhatsThis::text(name));
  }
}

// ---------------------------------------------------------------------------
// Log pane, font, What's-This, closing

void zeqWindow::slotWindowMessage(QByteArray msg) {
  QString text = logPane->toPlainText();
  text += QLatin1Char('\n');
  // The time is taken when the message is shown, in UTC, so it can lie slightly after the moment
  // the message was sent.
  text += QDateTime::currentDateTimeUtc().toString(QStringLiteral("yy-MM-dd hh:mm:ss "));
  // Latin-1 gives one character for each byte, so a message in another encoding may look odd but
  // is never rejected.
  text += QString::fromLatin1(cutAtNul(msg));
  // Plain text all through: a tag or entity in a message stays as it is,
  // also once it has become the first line.
  logPane->setPlainText(text.right(kLogPaneChars));
  // Replacing the text puts the cursor back at the start; moving it to the end scrolls the newest
  // message into view.
  logPane->moveCursor(QTextCursor::End);
}

void zeqWindow::slotFontSel() {
  bool ok = false;
  const QFont chosen = QFontDialog::getFont(&ok, font(), this);
  if (!ok) return;
  QSettings settings;
  settings.setValue(QStringLiteral("font"), chosen.toString());
  commitSettings(settings);
  QApplication::setFont(chosen);
  const int w = charWidth(chosen);
  const QSize size = fittedToScreen(QSize(60 * w, 80 * w));
  // The minimum goes first: with a smaller font, the old minimum would hold back the resize.
  setMinimumSize(size);
  resize(size);
  // Grown downwards or to the right, the window may reach past the screen:
  // it moves back, so that the tool bar with Start and Stop stays in sight.
  if (const QScreen* screen = this->screen()) {
    const QRect area = screen->availableGeometry();
    QRect frame = frameGeometry();
    // Right and bottom come first, so that left and top win if the frame is larger than the area.
    // With an area from 0 to 1919 and a frame 600 wide at 1500, the right edge is 2099; moving it
    // to 1919 puts the left edge at 1320.
    if (frame.right() > area.right()) frame.moveRight(area.right());
    if (frame.bottom() > area.bottom()) frame.moveBottom(area.bottom());
    if (frame.left() < area.left()) frame.moveLeft(area.left());
    if (frame.top() < area.top()) frame.moveTop(area.top());
    move(frame.topLeft());
  }
}

// Shrinks width and height separately and never enlarges. For 600 x 800 on an available 1280 x 720
// with a frame of 16 x 39, the limit is 1264 x 681 and the result 600 x 681.
QSize zeqWindow::fittedToScreen(const QSize& size) const {
  const QScreen* screen = this->screen();
  if (!screen) return size;
  // The frame is known once the window is shown; before, room is left for
  // a frame as the style draws one.
  QSize frame = frameGeometry().size() - geometry().size();
  if (!isVisible()) {
    const int border = 2 * style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth);
    frame = QSize(border, border + style()->pixelMetric(QStyle::PM_TitleBarHeight));
  }
  return size.boundedTo(screen->availableGeometry().size() - frame);
}

void zeqWindow::slotWhatsThis() { QWhatsThis::enterWhatsThisMode(); }

void zeqWindow::slotHelp() { new zeqHlpDlg(nullptr, QUrl(QStringLiteral("qrc:/zeqhelp.html"))); }

void zeqWindow::slotAbout() { new zeqAboutDlg(nullptr); }

void zeqWindow::slotFlowchart() { new zeqFlowchartDlg(nullptr); }

void zeqWindow::closeEvent(QCloseEvent* event) {
  const QMessageBox::StandardButton answer =
      QMessageBox::question(this, tr("Close"), tr("Save Options?"),
                            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
  // Cancel, or dismissing the question with Escape, keeps the window open and a run going.
  if (answer != QMessageBox::Yes && answer != QMessageBox::No) {
    event->ignore();
    return;
  }
  // Streams end in order before the program does: buffered epochs written,
  // files complete.
  deleteCaster();
  // The caster is gone by now, so saving takes the branch that just rereads the settings and
  // cannot set streams going again.
  if (answer == QMessageBox::Yes) slotSaveOptions();
  event->accept();
  // The run's one end (buffered corrections sent, ports closed); quitting
  // closes the other windows (help, about), which must not keep the
  // program alive.
  if (zeqApp* app = zeqApp::instance()) app->endRun(0);
  QCoreApplication::quit();
}

// Deleting null does nothing, so callers need not ask whether a run is on.
void zeqWindow::deleteCaster() {
  // Taken out first: nothing reached while it stops can delete it again.
  delete std::exchange(caster, nullptr);
}

// sync() comes first because it may create or replace the file that is then protected, and because
// a write error shows in status() only afterwards. Failure is logged and not returned; callers
// carry on.
void zeqWindow::commitSettings(QSettings& settings) {
  settings.sync();
  // The store holds stream passwords.
  zeqStartup::protectSettingsFile();
  if (settings.status() != QSettings::NoError) {
    logMessage("zeqWindow: cannot save options to " + settings.fileName().toLocal8Bit());
  }
}

// ---------------------------------------------------------------------------
// Options

void zeqWindow::slotSaveOptions() {
  QSettings settings;
  const QList<QWidget*> options = {
      proxyHost, proxyPort, waitTime,  obsRate,   adviseFail, adviseReco,       makePause,
      outFile,   perfIntr,  outPort,   outUPort,  outEphPort, corrPort,         corrTime,
      rnxPath,   ephPath,   corrPath,  rnxScript, rnxIntr,    onTheFlyInterval, ephIntr,
      corrIntr,  rnxSampl,  binSampl,  rnxSkel,   rnxAppend,  rnxV3,            ephV3,
      logFile,   adviseScript, messTypes};
  for (QWidget* option : options) {
    settings.setValue(option->objectName(), zeqOptionWidgets::value(option));
  }

  QStringList entries;
  for (int row = 0; row < streamTable->rowCount(); ++row) {
    entries << zeqStreamRow::entry(streamTable, row);
  }
  // Entries that are no row (the caster runs none of them) stay as they are.
  for (const QString& stored : settings.value(QStringLiteral("mountPoints")).toStringList()) {
    // The old list is read before it is overwritten below. A stored entry that could be a row but
    // is missing from the table was deleted there and is dropped; the others move behind the rows.
    // Stored A, X, B with X no row becomes A, B, X.
    if (!zeqStreamRow::hasRow(stored)) entries << stored;
  }
  settings.setValue(QStringLiteral("mountPoints"), entries);
  commitSettings(settings);
  // Set before the caster reads the list, so that slotMountPointsRead() finds it unchanged and
  // does not rebuild the table.
  rowsSource = entries;

  // The caster's read of the stream list reads all options again.
  if (caster) {
    caster->slotReadMountPoints();
  } else {
    zeqApp::rereadSettings();
  }
}

// ---------------------------------------------------------------------------
// Stream table

void zeqWindow::reloadMountPointTable() {
  // Discards unsaved rows along with their counters, so threads must be connected again
  // afterwards, as slotMountPointsRead() does.
  streamTable->setRowCount(0);
  const QStringList entries = QSettings().value(QStringLiteral("mountPoints")).toStringList();
  rowsSource = entries;
  if (entries.isEmpty()) actionStart->setEnabled(false);
  int row = 0;
  for (const QString& entry : entries) {
    // row advances only for entries that become rows: from A, X, B with X no row, A lands in row 0
    // and B in row 1.
    if (zeqStreamRow::hasRow(entry)) zeqStreamRow::insert(streamTable, row++, entry);
  }
  streamTable->sortItems(zeqStreamRow::Caster, Qt::AscendingOrder);
}

void zeqWindow::slotAddMountPoints() {
  QSettings settings;
  const QString storedHost = settings.value(QStringLiteral("proxyHost")).toString();
  const int storedPort = settings.value(QStringLiteral("proxyPort")).toInt();
  // Ports are compared as numbers, so an empty field and a missing key both count as 0 and raise
  // no question.
  if (proxyHost->text() != storedHost || proxyPort->text().toInt() != storedPort) {
    QMessageBox question(QMessageBox::Question, tr("Question"),
                         tr("Proxy options changed. Use the new ones?"),
                         QMessageBox::Yes | QMessageBox::No, this);
    if (question.exec() == QMessageBox::Yes) {
      settings.setValue(QStringLiteral("proxyHost"), proxyHost->text());
      settings.setValue(QStringLiteral("proxyPort"), proxyPort->text());
      commitSettings(settings);
    }
  }
  zeqTableDlg dialog(this);
  dialog.move(pos() + QPoint(50, 50));
  connect(&dialog, &zeqTableDlg::newMountPoints, this, &zeqWindow::slotNewMountPoints);
  dialog.exec();
}

void zeqWindow::slotNewMountPoints(QStringList* mountPoints) {
  // The slot owns the list and frees it on every return, so the signal must not have a second
  // receiver that also uses or deletes it.
  const std::unique_ptr<QStringList> owned(mountPoints);
  if (!owned) return;
  int row = 0;
  for (const QString& entry : *owned) {
    if (zeqStreamRow::hasRow(entry)) zeqStreamRow::insert(streamTable, row++, entry);
  }
  streamTable->hideColumn(zeqStreamRow::Account);
  streamTable->sortItems(zeqStreamRow::Caster, Qt::AscendingOrder);
  // An enabled Stop marks a run in progress, during which Start has to stay disabled. The new rows
  // are not stored until the options are saved.
  if (row > 0 && !actionStop->isEnabled()) actionStart->setEnabled(true);
}

void zeqWindow::slotDeleteMountPoints() {
  QList<int> selected;
  for (int row = 0; row < streamTable->rowCount(); ++row) {
    const QTableWidgetItem* item = streamTable->item(row, zeqStreamRow::Caster);
    if (item && item->isSelected()) selected << row;
  }
  // Works from the bottom up, since removing a row shifts those below it. With rows 1 and 3
  // selected, removing 1 first would make 3 point at the former row 4.
  for (int i = selected.size() - 1; i >= 0; --i) streamTable->removeRow(selected.at(i));
  actionDeleteMountPoints->setEnabled(false);
  if (streamTable->rowCount() == 0) actionStart->setEnabled(false);
}

void zeqWindow::slotSelectionChanged() {
  actionDeleteMountPoints->setEnabled(!streamTable->selectedItems().isEmpty());
}

// ---------------------------------------------------------------------------
// Start and stop

void zeqWindow::slotGetData() {
  // The caster reads the stored list, so rows and options on screen must be saved first or the run
  // would use older ones.
  slotSaveOptions();
  actionDeleteMountPoints->setEnabled(false);
  actionStart->setEnabled(false);
  actionStop->setEnabled(true);

  caster = new zeqCaster(outFile->text(), outPort->text().toInt());
  caster->setParent(this);
  caster->setObjectName(QStringLiteral("caster"));
  if (zeqApp* app = zeqApp::instance()) {
    app->openEphemerisPort(outEphPort->text().toInt());
    app->openCorrectionPort(corrPort->text().toInt());
  }
  // Connected before the read at the end, which leads to this signal; otherwise the first threads
  // would go unnoticed and their counters stay at zero.
  connect(caster, &zeqCaster::mountPointsRead, this, &zeqWindow::slotMountPointsRead);
  // Every counter starts again with the run.
  for (int row = 0; row < streamTable->rowCount(); ++row) {
    if (zeqTableItem* counter = zeqStreamRow::counter(streamTable, row)) counter->resetCounter();
  }
  logMessage("============ Start ZEQ ============");
  caster->slotReadMountPoints();
}

void zeqWindow::slotStop() {
  QMessageBox question(QMessageBox::Question, tr("Stop"), tr("Stop retrieving data?"),
                       QMessageBox::Yes | QMessageBox::No, this);
  if (question.exec() != QMessageBox::Yes) return;
  // Start is enabled only once the old caster is gone, so two runs cannot overlap.
  deleteCaster();
  actionStart->setEnabled(true);
  actionStop->setEnabled(false);
}

void zeqWindow::slotMountPointsRead(QList<zeqGetThread*> threads) {
  // The options as the caster has just read them. Rows added or edited but
  // not saved stay until the stored list changes.
  const std::shared_ptr<const zeqSettings> settings = zeqApp::settings();
  // Compared with rowsSource and not with the table, which may hold unsaved rows. If A and B are
  // stored and C was just added, the lists are equal and C stays; if the store now holds A alone,
  // the table is rebuilt and C is lost.
  if (settings->streams.texts() != rowsSource) reloadMountPointTable();
  binSampl->setValue(settings->binSampl);
  waitTime->setValue(settings->waitTime);
  for (zeqGetThread* thread : threads) {
    for (int row = 0; row < streamTable->rowCount(); ++row) {
      if (!zeqStreamRow::matches(streamTable, row, thread)) continue;
      if (zeqTableItem* counter = zeqStreamRow::counter(streamTable, row)) {
        counter->connectByteCounter(thread);
      }
      // The first matching row takes the thread, so its bytes are counted in one row even if two
      // rows are alike. A thread that matches no row goes uncounted.
      break;
    }
  }
}
