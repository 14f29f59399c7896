// Start, Stop and closing the main window with streams from the test caster.
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

#include "WindowTestSupport.h"
#include "app/zeqCaster.h"
#include "support/LiveRtcm3.h"
#include "support/ModalAnswerer.h"
#include "support/TestCaster.h"
#include "support/ZeqTestMain.h"

using namespace windowtest;

namespace {
// "ICY 200 OK", then `chunks` pieces of `chunkBytes`, 100 ms apart; the
// connection then stays open, silent.
TestCaster::Script counted(int chunks, int chunkBytes) {
  TestCaster::Script script;
  script.steps << TestCaster::Step{"ICY 200 OK\r\n", 0};
  // counted(20, 100) thus sends 2000 bytes in about 2 seconds, which the window shows as "2 kb";
  // the tests below rely on such round totals.
  for (int i = 0; i < chunks; ++i) script.steps << TestCaster::Step{QByteArray(chunkBytes, 'z'), 100};
  return script;
}

// Live RTCM 3 observations at 5 Hz for 40 s.
TestCaster::Script live() {
  TestCaster::Script script;
  script.steps << TestCaster::Step{"ICY 200 OK\r\n", 0};
  for (const QByteArray& frame : liveRtcm3Epochs(200)) script.steps << TestCaster::Step{frame, 200};
  return script;
}

QString entry(const TestCaster& caster, const QString& mount, const QString& format) {
  return caster.streamUrl(mount, "user", "secret").toString() + ' ' + format + " 50.0 8.0 no";
}

double counter(const zeqWindow& window, int row) { return counterBytes(cellText(window, row, 6)); }

void start(const zeqWindow& window) { action(window, "actionStart")->trigger(); }

struct States {
  bool start, stop, remove;
};
// A failed QCOMPARE returns from this helper only; the test is marked as failed, but the caller
// goes on.
void compareStates(const zeqWindow& window, States s) {
  QCOMPARE(action(window, "actionStart")->isEnabled(), s.start);
  QCOMPARE(action(window, "actionStop")->isEnabled(), s.stop);
  QCOMPARE(action(window, "actionDeleteMountPoints")->isEnabled(), s.remove);
}

// RINEX observation files of a station in dir with at least n epochs each.
bool waitForEpochs(const QString& dir, const QString& prefix, int n) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 30000) {
    const QStringList files = QDir(dir).entryList({prefix + "*"}, QDir::Files);
    // Only the first file that matches is read, so a station should have just one; closeQuestion
    // sees to that with rnxIntr "1 day".
    if (!files.isEmpty()) {
      QFile f(QDir(dir).filePath(files[0]));
      // A RINEX 3 epoch line starts with "> " and the four-digit year; the line break in the
      // pattern ties the match to the start of a line.
      if (f.open(QIODevice::ReadOnly) && f.readAll().count("\n> 20") >= n) return true;
    }
    QTest::qWait(100);
  }
  return false;
}
}  // namespace

// Each test sets scripts on a local TestCaster, puts matching entries in the store, then builds
// the window and starts the streams through its actions. Results are seen from several sides: the
// counter cells, the number of stream threads and the caster's own connections, which are numbered
// from 0 in the order they came in.
class TestWindowRun : public QObject {
  Q_OBJECT
 private slots:
  void init() { clearStore(); }
  // A thread names itself once it runs and is gone soon after it ended.
  void cleanup() { QTRY_COMPARE_WITH_TIMEOUT(streamThreadCount(), 0, 1000); }

  // Both rows count their own stream; Stop ends both connections at once.
  void startCountsEachStreamAndStopEndsThem() {
    TestCaster caster;
    caster.setScript("/ONE0", counted(20, 100));
    caster.setScript("/TWO0", counted(20, 1000));
    // TWO0 is stored first, yet row 0 shows ONE0: the unequal orders reveal a counter that goes by
    // the position in the list and not by the stream.
    setStore({{"mountPoints", QStringList{entry(caster, "TWO0", "ZERO"), entry(caster, "ONE0", "ZERO")}}});
    zeqWindow window;
    compareStates(window, {true, false, false});
    start(window);
    compareStates(window, {false, true, false});
    QVERIFY(window.findChild<zeqCaster*>("caster"));
    QTRY_COMPARE(streamThreadCount(), 2);
    QVERIFY(caster.waitForConnections(2));
    QCOMPARE(cellText(window, 0, 1).right(5), QStringLiteral("/ONE0"));
    QTRY_VERIFY(counter(window, 0) > 0 && counter(window, 1) > 0);
    // At least one total must still be short here, of 2000 or 20000 bytes; this shows that the
    // cells move while data arrives and do not jump once at the end.
    QVERIFY(counter(window, 0) < 2000 || counter(window, 1) < 20000);
    QTRY_COMPARE_WITH_TIMEOUT(cellText(window, 0, 6), QStringLiteral("    2 kb"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(cellText(window, 1, 6), QStringLiteral("   20 kb"), 10000);

    const QString log = logText(window);
    const int started = log.indexOf("============ Start ZEQ ============");
    QVERIFY(started >= 0);
    QVERIFY(log.indexOf("Configuration read: 2 stream(s)") > started);
    QVERIFY(!log.contains("secret"));

    {
      ModalAnswerer no{QMessageBox::No};
      action(window, "actionStop")->trigger();
      QCOMPARE(no.seen(), QStringList{"Stop|Stop retrieving data?"});
    }
    compareStates(window, {false, true, false});
    // The wait is meant to run out: 300 ms without a closed connection mean that No left the
    // stream alone.
    QVERIFY(!caster.waitForClosed(0, 300));
    QCOMPARE(streamThreadCount(), 2);

    ModalAnswerer yes{QMessageBox::Yes};
    QElapsedTimer stopping;
    stopping.start();
    action(window, "actionStop")->trigger();
    QVERIFY(caster.waitForClosed(0, 1000));
    QVERIFY(caster.waitForClosed(1, 1000));
    // Each wait above may take a second of its own; the shared clock makes sure both closes
    // together took no longer than one.
    QVERIFY2(stopping.elapsed() <= 1000, qPrintable(QString::number(stopping.elapsed())));
    QCOMPARE(yes.count(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(streamThreadCount(), 0, 1000);
    QVERIFY(!window.findChild<zeqCaster*>("caster"));
    compareStates(window, {true, false, false});
    QTest::qWait(200);
    QCOMPARE(cellText(window, 1, 6), QStringLiteral("   20 kb"));
  }

  // After Stop, a new Start counts from 0 byte(s) again: each row shows what
  // its stream sent in this run only.
  void countersStartAgainAtStart() {
    TestCaster caster;
    caster.setScript("/ONE0", counted(20, 100));
    setStore({{"mountPoints", QStringList{entry(caster, "ONE0", "ZERO")}}});
    zeqWindow window;
    start(window);
    QTRY_COMPARE_WITH_TIMEOUT(cellText(window, 0, 6), QStringLiteral("    2 kb"), 10000);
    {
      ModalAnswerer yes{QMessageBox::Yes};
      action(window, "actionStop")->trigger();
      QCOMPARE(yes.count(), 1);
    }
    QVERIFY(caster.waitForClosed(0, 1000));
    QCOMPARE(cellText(window, 0, 6), QStringLiteral("    2 kb"));  // Stop leaves the count

    start(window);
    // Checked with no wait after the trigger, so the reset must be done by the start itself and
    // not by the first data.
    QCOMPARE(cellText(window, 0, 6), QStringLiteral("0 byte(s)"));
    QVERIFY(caster.waitForConnections(2));
    QTRY_COMPARE_WITH_TIMEOUT(cellText(window, 0, 6), QStringLiteral("    2 kb"), 10000);
    QTest::qWait(300);
    // Had the first run's bytes been added, the cell would now show 4 kb.
    QCOMPARE(cellText(window, 0, 6), QStringLiteral("    2 kb"));
    ModalAnswerer yes{QMessageBox::Yes};
    action(window, "actionStop")->trigger();
  }

  // The tool-bar actions answer their mnemonic letters.
  void mnemonicsStartAndStop() {
    TestCaster caster;
    // 100 pieces of 10 bytes last about 10 seconds, so both streams are still sending when Stop is
    // pressed.
    caster.setDefaultScript(counted(100, 10));
    setStore({{"mountPoints", QStringList{entry(caster, "ABCD0", "ZERO"), entry(caster, "EFGH0", "ZERO")}}});
    zeqWindow window;
    window.show();
    // Key presses reach the mnemonics only in an active window; the same wait is repeated below,
    // after the message box has taken the focus.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // The letter follows the ampersand in the action text: "Sta&rt" gives Alt+R, "Sto&p" Alt+P and
    // "&Delete Mountpoints" Alt+D.
    QTest::keyClick(&window, Qt::Key_R, Qt::AltModifier);
    QTRY_VERIFY(action(window, "actionStop")->isEnabled());
    QVERIFY(caster.waitForConnections(2));
    QTRY_VERIFY(counter(window, 0) > 0);

    ModalAnswerer yes{QMessageBox::Yes};
    QTest::keyClick(&window, Qt::Key_P, Qt::AltModifier);
    QTRY_VERIFY(action(window, "actionStart")->isEnabled());
    QCOMPARE(yes.seen(), QStringList{"Stop|Stop retrieving data?"});
    QVERIFY(caster.waitForClosed(0, 1000));
    QVERIFY(caster.waitForClosed(1, 1000));

    table(window)->selectRow(1);
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_D, Qt::AltModifier);
    QTRY_COMPARE(table(window)->rowCount(), 1);
  }

  // A save while streams run re-reads the list; the rows it did not change
  // keep counting, each byte once, and a new row's stream starts.
  void saveWhileRunningCountsEveryByteOnce() {
    TestCaster caster;
    TestCaster::Script first;
    // 3000 bytes come at once and 4000 more after 1.5 seconds, so the save falls between them.
    // Correct counting ends at 7 kb; if the row were fed twice after the save, the second part
    // would give 3 + 4 + 4 = 11 kb.
    first.steps << TestCaster::Step{"ICY 200 OK\r\n", 0} << TestCaster::Step{QByteArray(3000, 'a'), 0}
                << TestCaster::Step{QByteArray(4000, 'b'), 1500};
    caster.setScript("/ABCD0", first);
    caster.setScript("/WXYZ0", counted(5, 200));
    setStore({{"mountPoints", QStringList{entry(caster, "ABCD0", "ZERO")}}});
    zeqWindow window;
    start(window);
    QTRY_COMPARE(cellText(window, 0, 6), QStringLiteral("    3 kb"));
    auto* added = new QStringList{entry(caster, "WXYZ0", "ZERO")};
    QVERIFY(QMetaObject::invokeMethod(&window, "slotNewMountPoints", Q_ARG(QStringList*, added)));
    compareStates(window, {false, true, false});
    action(window, "actionSaveOptions")->trigger();
    QTRY_COMPARE(streamThreadCount(), 2);
    QVERIFY(caster.waitForConnections(2));
    QTRY_COMPARE_WITH_TIMEOUT(cellText(window, 0, 6), QStringLiteral("    7 kb"), 5000);
    QTRY_COMPARE(cellText(window, 1, 6), QStringLiteral("    1 kb"));
    QTest::qWait(300);
    QCOMPARE(cellText(window, 0, 6), QStringLiteral("    7 kb"));

    // Rows deleted and saved stop their streams; the others run on.
    table(window)->selectRow(0);
    action(window, "actionDeleteMountPoints")->trigger();
    action(window, "actionSaveOptions")->trigger();
    QVERIFY(caster.waitForClosed(0, 1000));
    QTRY_COMPARE_WITH_TIMEOUT(streamThreadCount(), 1, 1000);
    // Connection 1 belongs to WXYZ0. Its script has run out but the caster holds the line open, so
    // a close could come only from the window's side.
    QVERIFY(!caster.waitForClosed(1, 200));
  }

  // The close question with streams running. An accepted close stops the
  // streams in order (complete RINEX files) and ends the event loop, also
  // while another top-level window (help, about) is open.
  void closeQuestion_data() {
    QTest::addColumn<int>("answer");
    QTest::newRow("Cancel") << int(QMessageBox::Cancel);
    QTest::newRow("No") << int(QMessageBox::No);
    QTest::newRow("Yes") << int(QMessageBox::Yes);
  }
  void closeQuestion() {
    QFETCH(int, answer);
    TestCaster caster;
    caster.setDefaultScript(live());
    caster.setScript("/", TestCaster::sourceTable(
                              "STR;ONEA0;ONEA0;RTCM 3;1004;2;GPS;NET;DEU;50;8;0;0;rx;none;B;N;0;\r\n"
                              "STR;TWOB0;TWOB0;RTCM 3;1004;2;GPS;NET;DEU;50;8;0;0;rx;none;B;N;0;"));
    QTemporaryDir dir;
    setStore({{"mountPoints", QStringList{entry(caster, "ONEA0", "RTCM_3"), entry(caster, "TWOB0", "RTCM_3")}},
              {"rnxPath", dir.path()},
              {"rnxIntr", "1 day"},
              {"rnxV3", 2}});
    auto* window = new zeqWindow();
    window->show();
    QWidget otherWindow;
    otherWindow.setWindowTitle("About");
    otherWindow.show();
    start(*window);
    QVERIFY(waitForEpochs(dir.path(), "ONEA", 3));
    QVERIFY(waitForEpochs(dir.path(), "TWOB", 3));
    // An edit that only the widget knows: afterwards the store tells whether the options were
    // saved (Yes) or not (No, Cancel).
    part<QLineEdit>(*window, "logFile")->setText(dir.filePath("unsaved.log"));

    ModalAnswerer answerer{QMessageBox::StandardButton(answer)};
    if (answer == QMessageBox::Cancel) {
      QVERIFY(!window->close());
      QCOMPARE(answerer.seen(), QStringList{"Close|Save Options?"});
      QVERIFY(window->isVisible());
      QTRY_COMPARE(streamThreadCount(), 2);
      QVERIFY(!caster.waitForClosed(0, 300));
      QCOMPARE(QSettings().value("logFile").toString(), QString());
      // The streams are still running at this point; cleanup then checks that their threads ended
      // with the window.
      delete window;
      return;
    }

    QTimer guard;
    guard.setSingleShot(true);
    // If closing fails to end the loop, the guard ends it with 99 after 20 seconds, and the check
    // of rc fails instead of the test hanging.
    connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(20000);
    // "&Quit" and the window's own close button take the same road.
    QTimer::singleShot(0, window, [window, answer] {
      if (answer == QMessageBox::No) {
        action(*window, "actionQuit")->trigger();
      } else {
        window->close();
      }
    });
    // The zero timer fires inside exec(); closing the window earlier would ask for the end of a
    // loop that has not begun.
    const int rc = QCoreApplication::exec();
    guard.stop();
    QCOMPARE(rc, 0);
    QCOMPARE(answerer.seen(), QStringList{"Close|Save Options?"});
    QVERIFY(!window->isVisible());
    QVERIFY(!otherWindow.isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(streamThreadCount(), 0, 1000);
    QVERIFY(!window->findChild<zeqCaster*>("caster"));
    QVERIFY(caster.waitForClosed(0, 1000));
    QVERIFY(caster.waitForClosed(1, 1000));
    for (const QString station : {"ONEA", "TWOB"}) {
      const QStringList files = QDir(dir.path()).entryList({station + "*"}, QDir::Files);
      QCOMPARE(files.size(), 1);
      QFile f(dir.filePath(files[0]));
      QVERIFY(f.open(QIODevice::ReadOnly));
      const QByteArray text = f.readAll();
      QVERIFY(text.contains("END OF HEADER"));
      // The end record is the last line of a finished file, so finding it at the very end shows
      // that the stop let the writer complete its work.
      QVERIFY2(text.endsWith("END OF FILE\n"), text.right(200).constData());
      QVERIFY(text.count("\n> 20") >= 3);
    }
    QCOMPARE(QSettings().value("logFile").toString(),
             answer == QMessageBox::Yes ? dir.filePath("unsaved.log") : QString());
    delete window;
  }
};

ZEQ_TEST_MAIN(TestWindowRun)
#include "test_windowRun.moc"
