// Streams found in a caster's source table through the window's Add
// Mountpoints dialog, added as rows and started: from the test caster and
// from Debian's str2str as a real caster, each row's counter rises.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "app/zeqApp.h"
#include "gui/zeqTableDlg.h"
#include "gui/zeqWindow.h"
#include "support/ModalAnswerer.h"
#include "support/Peers.h"
#include "support/Str2strCaster.h"
#include "support/TestCaster.h"
#include "support/ZeqTestMain.h"
#include "SourceTableView.h"
#include "WindowTestSupport.h"

using namespace windowtest;

namespace {
const char* recordingPath = ZEQ_DATA_DIR "/rtcm3/gras-2011-03-01.rtcm3";

// Fills the dialog with a caster, fetches its table, picks the rows whose
// mountpoint is listed and presses OK.
void pickStreams(QDialog* dialog, quint16 port, const QString& user, const QString& password,
                 const QStringList& mountpoints) {
  QTableView* table = sourcetable::view(dialog);
  dialog->findChild<QComboBox*>(QStringLiteral("casterHostBox"))->setEditText(QStringLiteral("127.0.0.1"));
  dialog->findChild<QLineEdit*>(QStringLiteral("casterPortEdit"))->setText(QString::number(port));
  dialog->findChild<QLineEdit*>(QStringLiteral("casterUserEdit"))->setText(user);
  dialog->findChild<QLineEdit*>(QStringLiteral("casterPasswordEdit"))->setText(password);
  // The table is fetched asynchronously, so the click returns before there are rows.
  dialog->findChild<QPushButton*>(QStringLiteral("buttonGetTable"))->click();
  QElapsedTimer timer;
  // qWait keeps the event loop running, which lets the reply arrive. After 15 seconds the loop
  // simply ends and OK is still pressed, so a failed fetch shows up in the caller's row count
  // instead of leaving the dialog open.
  timer.start();
  while (sourcetable::rows(table) == 0 && timer.elapsed() < 15000) QTest::qWait(20);
  // In this mode each selectRow() adds to the selection; otherwise picking BBBB0 could replace
  // AAAA0.
  table->setSelectionMode(QAbstractItemView::MultiSelection);
  for (int row = 0; row < sourcetable::rows(table); ++row) {
    if (mountpoints.contains(sourcetable::cell(table, row, 0))) table->selectRow(row);
  }
  dialog->findChild<QPushButton*>(QStringLiteral("buttonOK"))->click();
}

// Column 6 holds the counter as text with a unit, so it is turned back into a number of bytes
// before comparing.
double counter(const zeqWindow& window, int row) { return counterBytes(cellText(window, row, 6)); }
}  // namespace

// Both tests take the same path: the dialog opened from the window's action is filled by
// pickStreams, its entries become table rows, and Start must make the counters of those rows rise.
// The first uses scripted replies and two streams, the second a real caster process with one.
class TestWindowAddStreams : public QObject {
  Q_OBJECT
 private slots:
  // Starting from an empty store means that the rows counted later are just those the dialog
  // added.
  void init() { clearStore(); }

  void fromTheTestCasterThenStart() {
    ::TestCaster caster;
    // Three streams are offered but two get picked, so a dialog that added the whole table would
    // give three rows.
    caster.setScript("/", ::TestCaster::sourceTable(
                              "STR;AAAA0;A;RTCM 3;1004(1);2;GPS;NETA;DEU;50.1;8.6;0;0;rx;none;B;N;0;\r\n"
                              "STR;BBBB0;B;RTCM 3;1004(1);2;GPS;NETA;DEU;49.1;12.8;0;0;rx;none;B;N;0;\r\n"
                              "STR;CCCC0;C;RTCM 3;1004(1);2;GPS;NETA;DEU;48.1;11.5;0;0;rx;none;B;N;0;"));
    // The status line is followed directly by the stream's bytes, without further headers.
    caster.setScript("/AAAA0", ::TestCaster::paced("ICY 200 OK\r\n" + QByteArray(4000, 'a'), 200, 20));
    caster.setScript("/BBBB0", ::TestCaster::paced("ICY 200 OK\r\n" + QByteArray(4000, 'b'), 200, 20));
    zeqWindow window;
    window.show();
    {
      // The answerer has to exist before the action is triggered, since the modal dialog holds up
      // trigger() until it is closed. The block ends its life before the next dialog comes.
      ModalAnswerer answer([&](QDialog* dialog) {
        pickStreams(dialog, caster.port(), QStringLiteral("user"), QStringLiteral("pw"),
                    {QStringLiteral("AAAA0"), QStringLiteral("BBBB0")});
      });
      action(window, "actionAddMountPoints")->trigger();
    }
    QCOMPARE(table(window)->rowCount(), 2);
    // The cell shows host, port and mountpoint but not the account, which is checked in the stored
    // entry below.
    QCOMPARE(cellText(window, 0, 1), QStringLiteral("127.0.0.1:%1/AAAA0").arg(caster.port()));
    QCOMPARE(cellText(window, 1, 1), QStringLiteral("127.0.0.1:%1/BBBB0").arg(caster.port()));
    QVERIFY(action(window, "actionStart")->isEnabled());
    action(window, "actionStart")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(counter(window, 0) > 0 && counter(window, 1) > 0, 10000);
    // What Start saved is what the dialog made.
    QCOMPARE(storedStreams().size(), 2);
    QVERIFY(storedStreams().at(0).startsWith(QStringLiteral("//user:pw@127.0.0.1:%1/").arg(caster.port())));
    // Stop asks for confirmation, so the answer must be ready before the action is triggered.
    ModalAnswerer yes(QMessageBox::Yes);
    action(window, "actionStop")->trigger();
  }

  void fromStr2strThenStart() {
    // Both needs are checked before any process is started.
    ZEQ_NEED(!Str2strCaster::program().isEmpty(), "str2str (Debian package rtklib)");
    ZEQ_NEED(QFile::exists(QString::fromLatin1(recordingPath)), recordingPath);
    Str2strCaster str2str(QStringLiteral("GRAS0"),
                          QStringLiteral("RTCM 3;1004(1);2;GPS;ZEQNET;AUT;47.07;15.49;0;0;rx;none;B;N;2400;"));
    QString why;
    QVERIFY2(str2str.start(Str2strCaster::recording(QString::fromLatin1(recordingPath)), &why),
             qPrintable(why));
    // Waits up to 5 seconds for str2str to connect to its data source, so that it has input before
    // the window asks for the stream.
    QVERIFY(str2str.source().waitForConnections(1, 5000));
    zeqWindow window;
    window.show();
    {
      ModalAnswerer answer([&](QDialog* dialog) {
        pickStreams(dialog, str2str.port(), QStringLiteral("ntripuser"), QStringLiteral("secret"),
                    {QStringLiteral("GRAS0")});
      });
      action(window, "actionAddMountPoints")->trigger();
    }
    QCOMPARE(table(window)->rowCount(), 1);
    // The source table says "RTCM 3"; the row shows the underscore form made for the entry.
    QCOMPARE(cellText(window, 0, 2), QStringLiteral("RTCM_3"));
    action(window, "actionStart")->trigger();
    // The threshold lies well above zero, so a first few bytes are not enough: the recording has
    // to keep flowing through str2str.
    QTRY_VERIFY_WITH_TIMEOUT(counter(window, 0) > 4000, 15000);
    ModalAnswerer yes(QMessageBox::Yes);
    action(window, "actionStop")->trigger();
  }
};

ZEQ_TEST_MAIN(TestWindowAddStreams)
#include "test_windowAddStreams.moc"
