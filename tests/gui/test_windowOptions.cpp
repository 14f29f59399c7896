// The main window's frame and options: menus, tool bar, the eight tabs, the
// option widgets filled from the store and saved back, the help texts, the
// font choice and the proxy question.
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFontDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolBar>
#include <QWhatsThis>
#include <QtTest>
#include <algorithm>

#include "WindowTestSupport.h"
#include "app/zeqStartup.h"
#include "support/ModalAnswerer.h"
#include "support/ZeqTestMain.h"

using namespace windowtest;

namespace {
// Each key names both an entry of the store and the widget that edits it, so one list drives the
// lookups by name and the checks on QSettings. A new option has to be added here, to a page list
// in tabsHoldTheirOptions and, unless it starts empty, to emptyStoreValues.
const QStringList kOptionKeys = {
    "proxyHost", "proxyPort", "logFile",  "rnxAppend",  "onTheFlyInterval", "rnxPath",    "rnxIntr",
    "rnxSampl",  "rnxSkel",   "rnxScript", "rnxV3",     "ephPath",          "ephIntr",    "outEphPort",
    "ephV3",     "corrPath",  "corrIntr", "corrPort",   "corrTime",         "outPort",    "waitTime",
    "outUPort",  "outFile",   "binSampl", "obsRate",    "adviseFail",       "adviseReco", "makePause",
    "adviseScript", "perfIntr", "messTypes"};

using Values = QMap<QString, QString>;

// What a widget shows, in the form the store keeps it.
QString shown(const QWidget* w) {
  // The casts try one widget class after another. A null pointer or any other class fails them all
  // and ends at "?", which no expected value equals, so a missing widget shows up as a failed
  // comparison.
  if (auto* e = qobject_cast<const QLineEdit*>(w)) return e->text();
  if (auto* s = qobject_cast<const QSpinBox*>(w)) return QString::number(s->value());
  if (auto* c = qobject_cast<const QComboBox*>(w)) return c->currentText();
  // 2 and 0 are the numbers of Qt::Checked and Qt::Unchecked, the form in which a check box state
  // is stored.
  if (auto* b = qobject_cast<const QCheckBox*>(w)) return b->isChecked() ? "2" : "0";
  return "?";
}

// Every option key with its value for a store that lacks them all.
Values emptyStoreValues() {
  Values v;
  for (const QString& key : kOptionKeys) v[key] = QString();
  for (const char* key : {"rnxAppend", "rnxSampl", "rnxV3", "ephV3", "binSampl", "adviseFail",
                          "adviseReco", "makePause"})
    v[key] = "0";
  // Without an entry these three come up as "1 min"; an entry that is present but empty stays
  // empty, as ephIntr in the row "edited outside" shows.
  for (const char* key : {"rnxIntr", "ephIntr", "corrIntr"}) v[key] = "1 min";
  v["onTheFlyInterval"] = "1 day";
  v["corrTime"] = "1";
  v["waitTime"] = "1";
  return v;
}

// The map comes in by value, so the base set stays as it was and each data row states only its
// differences. A key in both maps takes the value from changes.
Values with(Values v, const Values& changes) {
  for (auto it = changes.begin(); it != changes.end(); ++it) v[it.key()] = it.value();
  return v;
}
}  // namespace

// Each test builds its own zeqWindow on a store that init has emptied, drives it by its named
// actions and reads the result from the widgets, a fresh QSettings or the log. Order matters
// within a test: the store is filled before the window is built, because the window takes its
// options from the store at that moment.
class TestWindowOptions : public QObject {
  Q_OBJECT
 private slots:
  // QtTest runs this before each test and before each data row, so no row sees what the last one
  // saved.
  void init() { clearStore(); }
  // The application font is global to the process: the font chosen in sizesFollowTheFont would
  // otherwise widen the windows of later tests.
  void cleanup() { QApplication::setFont(QFont()); }

  void menusAndToolBar() {
    zeqWindow window;
    QCOMPARE(window.windowTitle(), QStringLiteral("OKV Ntrip Client (ZEQ) Version 1.6"));
    const QList<QAction*> menus = window.menuBar()->actions();
    QCOMPARE(menus.size(), 2);
    QCOMPARE(menus[0]->text(), QStringLiteral("&File"));
    QCOMPARE(menus[1]->text(), QStringLiteral("&Help"));
    QStringList file, help, tools;
    for (QAction* a : menus[0]->menu()->actions()) file << (a->isSeparator() ? "-" : a->text());
    for (QAction* a : menus[1]->menu()->actions()) help << a->text();
    QCOMPARE(file, (QStringList{"Select &Font", "-", "&Save && Activate Options", "-", "&Quit"}));
    QCOMPARE(help, (QStringList{"&Help Contents", "&Flow Chart", "&About ZEQ"}));

    auto* bar = part<QToolBar>(window, "toolBar");
    QCOMPARE(window.toolBarArea(bar), Qt::BottomToolBarArea);
    QVERIFY(!bar->isMovable());
    for (QAction* a : bar->actions()) {
      // A label placed in the tool bar is a widget inside an action, so its text comes from the
      // widget; the brackets keep it apart from real action texts.
      if (auto* label = qobject_cast<QLabel*>(bar->widgetForAction(a)))
        tools << "[" + label->text() + "]";
      else
        tools << a->text();
    }
    QCOMPARE(tools, (QStringList{"Add &Mountpoints", "&Delete Mountpoints", "Sta&rt", "Sto&p",
                                 "[" + QString(35, ' ') + "]", "Help=Shift+F1"}));
    // No shortcuts but the mnemonic letters.
    for (QAction* a : window.findChildren<QAction*>()) QVERIFY2(a->shortcut().isEmpty(), qPrintable(a->text()));

    // The help mode belongs to the whole application, not to this window, so it is left again
    // before the test ends; otherwise it would carry over into the next test.
    action(window, "actionWhatsThis")->trigger();
    QVERIFY(QWhatsThis::inWhatsThisMode());
    QWhatsThis::leaveWhatsThisMode();
  }

  // The sizes follow the font within the screen's available area: 80 w by
  // 65 w at first, 60 w by 80 w after a font choice, each bounded by the
  // area less the window's frame; the column widths stay.
  void sizesFollowTheFont() {
    zeqWindow window;
    const int w = QFontMetrics(window.font()).horizontalAdvance('w');
    const QRect area = window.screen()->availableGeometry();  // 800 x 800 offscreen
    QCOMPARE(window.minimumSize().height(), 65 * w);
    QVERIFY(window.minimumSize().width() <= 80 * w);
    // With an area 800 wide the minimum has to be above 780 and still at most 80 w. That needs a w
    // of at least 10 pixels, since 80 x 9 is only 720; the 20 pixels leave room for the frame.
    QVERIFY(window.minimumSize().width() > area.width() - 20);
    QHeaderView* header = table(window)->horizontalHeader();
    const QList<int> widths{34 * w, 9 * w, 7 * w, 7 * w, 5 * w};
    for (int c = 1; c <= 5; ++c) QCOMPARE(header->sectionSize(c), widths[c - 1]);
    QVERIFY(header->stretchLastSection());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // A chosen font is stored and used; the sizes follow it, the columns stay.
    QFont chosen(window.font());
    chosen.setPointSize(chosen.pointSize() + 6);
    chooseFont(window, chosen);
    const QString stored = QSettings().value("font").toString();
    QFont storedFont;
    QVERIFY(storedFont.fromString(stored));
    QCOMPARE(storedFont.pointSize(), chosen.pointSize());
    QCOMPARE(QApplication::font().pointSize(), chosen.pointSize());
    const int w2 = QFontMetrics(storedFont).horizontalAdvance('w');
    QVERIFY(w2 > w);
    const QSize frame = window.frameGeometry().size() - window.size();
    // boundedTo cuts each side on its own. With w2 = 11 the wish is 660 x 880: in an area of 800 x
    // 800 the width can stay, while the height drops to 800 less the frame.
    const QSize fitted = QSize(60 * w2, 80 * w2).boundedTo(area.size() - frame);
    // Makes sure the limit was really reached; if the whole wish fitted, the checks below would
    // not test the cut.
    QVERIFY(fitted != QSize(60 * w2, 80 * w2));  // 80 w are more than the screen
    QCOMPARE(window.minimumSize(), fitted);
    QCOMPARE(window.size(), fitted);
    QVERIFY(area.contains(window.frameGeometry()));
    for (int c = 1; c <= 5; ++c) QCOMPARE(header->sectionSize(c), widths[c - 1]);

    // Cancelled: nothing changes.
    {
      // The answerer has to exist before the trigger, because the modal dialog holds up trigger()
      // until it is closed. The block ends its life before the remaining checks.
      ModalAnswerer cancel([](QDialog* d) { d->reject(); });
      action(window, "actionSelectFont")->trigger();
      QCOMPARE(cancel.count(), 1);
    }
    QCOMPARE(QSettings().value("font").toString(), stored);
    QCOMPARE(window.minimumSize(), fitted);
  }

  // Each page holds the widgets of its keys, and no other option widget.
  void tabsHoldTheirOptions() {
    zeqWindow window;
    auto* tabs = part<QTabWidget>(window, "optionTabs");
    // The order of the list is the order of the tabs, and together the pages name each of the 31
    // keys once (2 + 3 + 6 + 4 + 4 + 5 + 6 + 1).
    const QList<QPair<QString, QStringList>> pages = {
        {"Proxy", {"proxyHost", "proxyPort"}},
        {"General", {"logFile", "rnxAppend", "onTheFlyInterval"}},
        {"RINEX Observations", {"rnxPath", "rnxIntr", "rnxSampl", "rnxSkel", "rnxScript", "rnxV3"}},
        {"RINEX Ephemeris", {"ephPath", "ephIntr", "outEphPort", "ephV3"}},
        {"Ephemeris Corrections", {"corrPath", "corrIntr", "corrPort", "corrTime"}},
        {"Feed Engine", {"outPort", "waitTime", "outUPort", "outFile", "binSampl"}},
        {"Monitor", {"obsRate", "adviseFail", "adviseReco", "makePause", "adviseScript", "perfIntr"}},
        {"RTCM Scan", {"messTypes"}}};
    QCOMPARE(tabs->count(), pages.size());
    for (int i = 0; i < pages.size(); ++i) {
      QCOMPARE(tabs->tabText(i), pages[i].first);
      for (const QString& key : kOptionKeys) {
        QWidget* option = part<QWidget>(window, key);
        QVERIFY(option);
        // Both sides are yes or no, so a widget missing from its page fails, and so does one that
        // sits on a foreign page.
        QCOMPARE(tabs->widget(i)->isAncestorOf(option), pages[i].second.contains(key));
      }
    }
    QStringList labels;
    for (QLabel* l : tabs->widget(5)->findChildren<QLabel*>()) labels << l->text();
    QVERIFY(labels.contains("Wait for full epoch"));
    QVERIFY(labels.contains("Output decoded observations in a binary format to feed a real-time GNSS engine."));
  }

  void helpTexts() {
    zeqWindow window;
    QStringList texts;
    for (const QString& name : kOptionKeys + QStringList{"streamTable", "logPane"}) {
      QWidget* w = part<QWidget>(window, name);
      QVERIFY(w);
      QVERIFY2(!w->whatsThis().isEmpty(), qPrintable(name));
      texts << w->whatsThis();
    }
    QCOMPARE(part<QWidget>(window, "proxyHost")->whatsThis(), part<QWidget>(window, "proxyPort")->whatsThis());
    texts.removeDuplicates();
    // 31 option texts and 2 more make 33; the proxy pair shares one text, which leaves 32. If two
    // other widgets had the same text, the number would fall below that.
    QCOMPARE(texts.size(), 32);
    QCOMPARE(part<QWidget>(window, "logPane")->whatsThis(),
             QStringLiteral("Records of ZEQ's activities are shown in the Log section. The message log covers "
                            "the communication status between ZEQ and the NTRIP broadcaster as well as any "
                            "problems that occur in the communication link, stream availability, stream "
                            "delay, stream conversion etc."));
    QVERIFY(part<QWidget>(window, "rnxIntr")->whatsThis() ==
            QStringLiteral("<p>Select the length of the RINEX Observation file.</p>"));
  }

  void optionsFromTheStoreAndBack_data() {
    // With true, the start-up defaults are written first and the stored map is laid over them.
    QTest::addColumn<bool>("defaults");
    QTest::addColumn<QVariantMap>("stored");
    QTest::addColumn<Values>("expected");  // shown, and saved as text
    QTest::newRow("empty store") << false << QVariantMap() << emptyStoreValues();
    QTest::newRow("start-up defaults")
        << true << QVariantMap()
        << with(emptyStoreValues(), {{"rnxIntr", "15 min"}, {"ephIntr", "1 day"}, {"corrIntr", "1 day"},
                                     {"rnxSkel", "SKL"}, {"waitTime", "5"}, {"corrTime", "5"},
                                     {"adviseFail", "15"}, {"adviseReco", "5"}});
    // Numbers out of range move to the nearest limit (45 becomes 30, 90 becomes 60, -5 becomes 0),
    // text that is no number becomes 0, and texts such as "20 min" or "1 Day" are kept letter for
    // letter. rnxSkel is not in the stored map, so its "SKL" comes from the defaults.
    QTest::newRow("edited outside")
        << true
        << QVariantMap{{"waitTime", "0"},        {"corrTime", 45},          {"rnxSampl", 90},
                       {"binSampl", 7},          {"adviseFail", "abc"},     {"adviseReco", -5},
                       {"rnxV3", 2},             {"ephV3", "2"},            {"rnxAppend", 0},
                       {"makePause", 2},         {"rnxIntr", "20 min"},     {"obsRate", "2 Hz"},
                       {"perfIntr", "1 hour"},   {"onTheFlyInterval", "1 min"}, {"ephIntr", ""},
                       {"corrIntr", "1 Day"},    {"proxyHost", "proxy.example"}, {"proxyPort", "3128"},
                       {"logFile", "${HOME}/zeq log.txt"}, {"messTypes", "ALL"}}
        << with(emptyStoreValues(),
                {{"waitTime", "1"},        {"corrTime", "30"},        {"rnxSampl", "60"},
                 {"binSampl", "7"},        {"adviseFail", "0"},       {"adviseReco", "0"},
                 {"rnxV3", "2"},           {"ephV3", "2"},            {"rnxAppend", "0"},
                 {"makePause", "2"},       {"rnxIntr", "20 min"},     {"obsRate", "2 Hz"},
                 {"perfIntr", "1 hour"},   {"onTheFlyInterval", "1 min"}, {"ephIntr", ""},
                 {"corrIntr", "1 Day"},    {"proxyHost", "proxy.example"}, {"proxyPort", "3128"},
                 {"logFile", "${HOME}/zeq log.txt"}, {"messTypes", "ALL"}, {"rnxSkel", "SKL"}});
  }
  void optionsFromTheStoreAndBack() {
    QFETCH(bool, defaults);
    QFETCH(QVariantMap, stored);
    QFETCH(Values, expected);
    // Has to come before setStore: once the store has an entry it is no longer empty, and no
    // defaults would be written.
    if (defaults) QVERIFY(zeqStartup::writeDefaultsIfEmpty());
    setStore(stored);
    const QStringList keysBefore = QSettings().allKeys();
    zeqWindow window;
    for (const QString& key : kOptionKeys) QCOMPARE(key + "=" + shown(part<QWidget>(window, key)), key + "=" + expected[key]);
    QCOMPARE(QSettings().allKeys(), keysBefore);  // building the window writes nothing

    action(window, "actionSaveOptions")->trigger();
    QSettings s;
    for (const QString& key : kOptionKeys) {
      // An empty field is saved as an entry with an empty value, so contains() is asked apart from
      // the value, which would read as empty for a missing key too.
      QVERIFY2(s.contains(key), qPrintable(key));
      QCOMPARE(key + "=" + s.value(key).toString(), key + "=" + expected[key]);
    }
    QStringList keys = s.allKeys();
    // A save adds the option keys and mountPoints, even with no stream listed, and drops nothing
    // that was there. Option keys that were already stored occur twice in the sum, hence
    // removeDuplicates; sorting makes the comparison independent of order.
    QStringList wanted = kOptionKeys + keysBefore + QStringList{"mountPoints"};
    wanted.removeDuplicates();
    std::sort(keys.begin(), keys.end());
    std::sort(wanted.begin(), wanted.end());
    QCOMPARE(keys, wanted);

    // Saved once more from a new window: nothing moves.
    zeqWindow again;
    // Values once corrected must be stable: 45 was shown and saved as 30, and 30 is read back as
    // 30.
    for (const QString& key : kOptionKeys) QCOMPARE(shown(part<QWidget>(again, key)), expected[key]);
  }

  // The store holds stream passwords: private after every save, and a save
  // that cannot be written is said in the log.
  void savesKeepTheStorePrivateAndReportFailures() {
    setStore({{"mountPoints", QStringList{"//user:secret@h:2101/M0 RTCM_3 1 2 no"}}});
    const QString file = QSettings().fileName();
    QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ReadGroup | QFileDevice::ReadOther));
    zeqWindow window;
    action(window, "actionSaveOptions")->trigger();
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::WriteOther | QFileDevice::ExeOther;
    QCOMPARE(QFileInfo(file).permissions() & others, QFileDevice::Permissions());
    QVERIFY(!logText(window).contains("cannot save"));

    // Not writable even for root: a plain file where the store's folder was.
    const QString folder = QFileInfo(file).absolutePath();
    const QString aside = folder + ".aside";
    QVERIFY(QDir().rename(folder, aside));
    // An ordinary file now has the folder's path, so no file can be created below it.
    QFile blocker(folder);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    part<QLineEdit>(window, "logFile")->setText("changed");
    action(window, "actionSaveOptions")->trigger();
    // The folder goes back before the log is checked, because a failed check returns at once and
    // would leave the store's folder under its other name.
    QVERIFY(blocker.remove());
    QVERIFY(QDir().rename(aside, folder));
    QVERIFY2(logText(window).contains("zeqWindow: cannot save options to " + file), qPrintable(logText(window)));
    QVERIFY(!logText(window).contains("secret"));
  }

  // Proxy edits that differ from the store are offered for storing before
  // the Add Mountpoints dialog.
  void proxyQuestion_data() {
    QTest::addColumn<QVariantMap>("stored");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("port");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("storedHost");
    QTest::addColumn<QString>("storedPort");
    const QString asked = "Question|Proxy options changed. Use the new ones?";
    QTest::newRow("unchanged") << QVariantMap{{"proxyHost", "p"}, {"proxyPort", "3128"}} << "p" << "3128"
                               << int(QMessageBox::Yes) << QString() << "p" << "3128";
    QTest::newRow("both empty") << QVariantMap() << "" << "" << int(QMessageBox::Yes) << QString() << ""
                                << "";
    // Ports are compared as numbers: "03128" equals 3128, so nothing is asked and the stored
    // spelling stays.
    QTest::newRow("same port number") << QVariantMap{{"proxyHost", "p"}, {"proxyPort", "3128"}} << "p"
                                      << "03128" << int(QMessageBox::Yes) << QString() << "p" << "3128";
    QTest::newRow("host changed, Yes") << QVariantMap{{"proxyHost", "p"}, {"proxyPort", "3128"}} << "q"
                                       << "8080" << int(QMessageBox::Yes) << asked << "q" << "8080";
    // No refuses only the storing: the dialog still opens, and host and port keep their stored
    // values.
    QTest::newRow("port changed, No") << QVariantMap{{"proxyHost", "p"}, {"proxyPort", "3128"}} << "p"
                                      << "8080" << int(QMessageBox::No) << asked << "p" << "3128";
  }
  void proxyQuestion() {
    QFETCH(QVariantMap, stored);
    QFETCH(QString, host);
    QFETCH(QString, port);
    QFETCH(int, answer);
    QFETCH(QString, question);
    QFETCH(QString, storedHost);
    QFETCH(QString, storedPort);
    setStore(stored);
    zeqWindow window;
    part<QLineEdit>(window, "proxyHost")->setText(host);
    part<QLineEdit>(window, "proxyPort")->setText(port);
    ModalAnswerer answerer{QMessageBox::StandardButton(answer)};
    action(window, "actionAddMountPoints")->trigger();
    // The question (if any) comes before the dialog itself.
    QStringList expected;
    if (!question.isEmpty()) expected << question;
    expected << "zeqTableDlg";
    QCOMPARE(answerer.seen(), expected);
    QCOMPARE(QSettings().value("proxyHost").toString(), storedHost);
    QCOMPARE(QSettings().value("proxyPort").toString(), storedPort);
  }
};

ZEQ_TEST_MAIN(TestWindowOptions)
#include "test_windowOptions.moc"
