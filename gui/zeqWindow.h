#ifndef ZEQ_WINDOW_H
#define ZEQ_WINDOW_H

#include <QByteArray>
#include <QList>
#include <QMainWindow>
#include <QStringList>

// Complete for the meta-object of slotMountPointsRead only.
Q_MOC_INCLUDE("stream/zeqGetThread.h")

class QAction;
class QCheckBox;
class QCloseEvent;
class QComboBox;
class QLineEdit;
class QMenu;
class QSettings;
class QSpinBox;
class QTableWidget;
class QTextBrowser;
class zeqCaster;
class zeqGetThread;

// The main window: option tabs, the stream table with Start and Stop, the
// log pane. While streams run it owns the caster. Widgets and actions are
// named (option widgets by their settings key, the others by member name).
class zeqWindow : public QMainWindow {
  Q_OBJECT
 public:
  zeqWindow();
  ~zeqWindow() override;

 public slots:
  void slotMountPointsRead(QList<zeqGetThread*> threads);

 private slots:
  void slotWindowMessage(QByteArray msg);
  void slotHelp();
  void slotAbout();
  void slotFlowchart();
  void slotFontSel();
  void slotSaveOptions();
  void slotAddMountPoints();
  void slotGetData();
  void slotStop();
  // Takes the list over and deletes it.
  void slotNewMountPoints(QStringList* mountPoints);
  void slotDeleteMountPoints();
  void slotSelectionChanged();
  void slotWhatsThis();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QAction* newAction(const char* name, const QString& text, void (zeqWindow::*slot)());
  void buildMenus();
  void buildToolBar();
  void createOptionWidgets(int charWidth);
  void createStreamTable(int charWidth);
  void setWhatsThisTexts();
  void reloadMountPointTable();
  // size, made no larger than the screen's available area less the
  // window's frame.
  QSize fittedToScreen(const QSize& size) const;
  // Stops every stream (buffers written, files closed) and drops the caster.
  void deleteCaster();
  // Writes the store to disk, keeps it private and logs a failure.
  void commitSettings(QSettings& settings);

  QMenu* helpMenu;
  QMenu* fileMenu;
  QAction* actionHelpContents;
  QAction* actionAbout;
  QAction* actionFlowChart;
  QAction* actionSelectFont;
  QAction* actionSaveOptions;
  QAction* actionQuit;
  QAction* actionStart;
  QAction* actionStop;
  QAction* actionAddMountPoints;
  QAction* actionDeleteMountPoints;
  QAction* actionWhatsThis;

  QLineEdit* proxyHost;
  QLineEdit* proxyPort;
  QLineEdit* outFile;
  QLineEdit* outPort;
  QLineEdit* outUPort;
  QLineEdit* outEphPort;
  QLineEdit* corrPort;
  QLineEdit* rnxPath;
  QLineEdit* ephPath;
  QLineEdit* corrPath;
  QLineEdit* messTypes;
  QCheckBox* rnxV3;
  QCheckBox* ephV3;
  QLineEdit* rnxSkel;
  QLineEdit* rnxScript;
  QLineEdit* logFile;
  QComboBox* rnxIntr;
  QComboBox* ephIntr;
  QComboBox* corrIntr;
  QSpinBox* rnxSampl;
  QSpinBox* binSampl;
  QCheckBox* rnxAppend;
  QCheckBox* makePause;
  QSpinBox* waitTime;
  QSpinBox* corrTime;
  QComboBox* obsRate;
  QSpinBox* adviseFail;
  QSpinBox* adviseReco;
  QLineEdit* adviseScript;
  QComboBox* perfIntr;
  QTableWidget* streamTable;
  QComboBox* onTheFlyInterval;
  QTextBrowser* logPane;
  QWidget* centralPane;
  zeqCaster* caster;

  // The stored stream list that the rows were last built from or saved as:
  // a re-read rebuilds the rows only when the store holds another list.
  QStringList rowsSource;
};

#endif
