// The main window's stream table: rows from the stored stream list, the
// entries written back, rows added, edited and deleted, and the states of
// Start, Stop and Delete that follow.
#include <QLineEdit>
#include <QSpinBox>
#include <QtTest>
#include <algorithm>
#include <memory>

#include "WindowTestSupport.h"
#include "app/zeqApp.h"
#include "support/ZeqTestMain.h"

using namespace windowtest;

namespace {
// Runs the main window against a settings store that the tests fill and read back. A test puts
// stream entries in the store, then builds a zeqWindow, which takes its rows from there, so the
// store must be filled before the window exists. It then changes the table through its items, its
// editor, the actions or the add slot, triggers the save action and compares the stored list with
// literal entries. The store is the state that tests would share, and it is cleared before each of
// them. Text comparisons are exact, as an entry has to survive unchanged wherever the user did not
// edit it.
QStringList sorted(QStringList list) {
  std::sort(list.begin(), list.end());
  return list;
}

// trigger() runs the connected slot before it returns, so the store can be read on the next line.
void save(const zeqWindow& window) { action(window, "actionSaveOptions")->trigger(); }

// The window's private slot, as the Add Mountpoints dialog's signal calls it.
void addRows(zeqWindow& window, const QStringList& entries) {
  auto* list = new QStringList(entries);
  // The slot is found by name at run time: a changed name or argument type makes invokeMethod
  // return false instead of failing to compile. Window and test share a thread, so the call is
  // direct and the rows are in the table on return.
  QVERIFY(QMetaObject::invokeMethod(&window, "slotNewMountPoints", Q_ARG(QStringList*, list)));
}

// Filled by position in the tests, so the order of the members matters: {true, false, true} means
// Start on, Stop off, Delete on.
struct ActionStates {
  bool start, stop, remove;
};

// A failed QCOMPARE returns from this helper only. The test is marked as failed, but its next
// lines still run.
void compareStates(const zeqWindow& window, ActionStates expected) {
  QCOMPARE(action(window, "actionStart")->isEnabled(), expected.start);
  QCOMPARE(action(window, "actionStop")->isEnabled(), expected.stop);
  QCOMPARE(action(window, "actionDeleteMountPoints")->isEnabled(), expected.remove);
}
}  // namespace

// Qt Test calls the private slots as tests and runs a slot once for each row of its _data partner.
// As the Q_OBJECT class stands in a .cpp file, the moc output has to be included at the end of it.
class TestWindowTable : public QObject {
  Q_OBJECT
 private slots:
  // Called before each test and also before each data row, so no row sees what an earlier one
  // saved.
  void init() { clearStore(); }

  // Every entry comes back byte for byte after a save, and again after the
  // table has been rebuilt from the saved list and saved once more.
  void streamUrlsSurviveSaves_data() {
    QTest::addColumn<QString>("entry");
    // The expected text of column 1. A null string means that only the saved entry is checked, not
    // how the URL is shown.
    QTest::addColumn<QString>("shown");
    QTest::newRow("account with an encoded @")
        << "//us%40er:pass@caster.example:2101/MOUNT1 RTCM_3 50.00 8.00 no"
        << "caster.example:2101/MOUNT1";
    QTest::newRow("account with a plain @")
        << "//us@er:pass@caster.example:2101/MOUNT2 RTCM_3 50.00 8.00 no" << QString();
    QTest::newRow("password with :") << "//user:pa:ss@caster.example:2101/MOUNT3 RTCM_2 50.00 8.00 no"
                                     << "caster.example:2101/MOUNT3";
    QTest::newRow("password with encoded # / ? %")
        << "//user:p%23w%2Fx%3Fy%25z@caster.example:2101/MOUNT4 RTCM_3 50.00 8.00 no"
        << "caster.example:2101/MOUNT4";
    QTest::newRow("password with plain # / ? %")
        << "//user:p#w/x?y%z@caster.example:2101/MOUNT5 RTCM_3 50.00 8.00 no" << QString();
    QTest::newRow("password with an encoded blank")
        << "//user:my%20pass@caster.example:2101/MOUNT6 RTIGS 50.00 8.00 no" << "caster.example:2101/MOUNT6";
    // QUrl::port() returns -1 for a URL without a port. The cell shows that -1, but the saved
    // entry must not gain one.
    QTest::newRow("no port") << "//user:pass@caster.example/MOUNT7 RTCM_3 50.00 8.00 no"
                             << "caster.example:-1/MOUNT7";
    QTest::newRow("IPv6 host") << "//user:pass@[2001:db8::1]:2101/MOUNT8 RTCM_3 50.00 8.00 no"
                               << "[2001:db8::1]:2101/MOUNT8";
    QTest::newRow("empty account") << "//caster.example:2101/MOUNT9 ZERO 50.00 8.00 no"
                                   << "caster.example:2101/MOUNT9";
    QTest::newRow("nmea stream") << "//user:pass@caster.example:2101/VRS0 RTCM_3 52.436 -1.128 yes"
                                 << "caster.example:2101/VRS0";
  }
  void streamUrlsSurviveSaves() {
    QFETCH(QString, entry);
    QFETCH(QString, shown);
    // Each case next to a plain entry, so that the rows are sorted too.
    const QStringList stored{entry, "//a:b@aaa.example:2101/FIRST0 RTCM_3 1.0 2.0 no"};
    setStore({{"mountPoints", stored}});
    {
      // The inner scope destroys this window before the next is built, so the second one can take
      // its rows only from the store.
      zeqWindow window;
      QCOMPARE(table(window)->rowCount(), 2);
      if (!shown.isEmpty()) {
        const QList<QTableWidgetItem*> found = table(window)->findItems(shown, Qt::MatchExactly);
        // Exactly one cell may hold the text. The plain entry has another host and mountpoint, and
        // the account is no part of the text searched for.
        QCOMPARE(found.size(), 1);
        QCOMPARE(found[0]->column(), 1);
      }
      save(window);
      // A save writes rows in table order. "aaa.example" sorts before "caster.example", so the
      // saved list can start with the second stored entry; both sides are sorted to compare
      // content only.
      QCOMPARE(sorted(storedStreams()), sorted(stored));
    }
    zeqWindow reloaded;
    // Saves without an edit, so a change made while reading or writing the list would show up on
    // this second pass.
    save(reloaded);
    QCOMPARE(sorted(storedStreams()), sorted(stored));
  }

  void rowsFromEntries_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QStringList>("cells");  // columns 0 to 6; empty list: no row
    QTest::addColumn<bool>("positionEditable");
    // The URL fills two cells, the account in column 0 and host, port and mountpoint in column 1.
    // The four fields after it go to columns 2 to 5, and column 6 starts as "0 byte(s)", which is
    // not in the entry.
    QTest::newRow("five fields")
        << "//user:pw@h:2101/ABCD0 RTCM_3 50.1 8.2 no"
        << QStringList{"user:pw", "h:2101/ABCD0", "RTCM_3", "50.1", "8.2", "no", "0 byte(s)"} << false;
    QTest::newRow("no port") << "//user:pw@h/ABCD0 RTCM_3 50.1 8.2 no"
                             << QStringList{"user:pw", "h:-1/ABCD0", "RTCM_3", "50.1", "8.2", "no", "0 byte(s)"}
                             << false;
    QTest::newRow("user without password") << "//user@h:2101/ABCD0 RTCM_3 50.1 8.2 no"
                                           << QStringList{"user", "h:2101/ABCD0", "RTCM_3", "50.1", "8.2", "no", "0 byte(s)"}
                                           << false;
    QTest::newRow("nmea yes") << "//u:p@h:2101/VRS0 RTCM_3 52.4 13.1 yes"
                              << QStringList{"u:p", "h:2101/VRS0", "RTCM_3", "52.4", "13.1", "yes", "0 byte(s)"}
                              << true;
    // The flag is compared with its case: "Yes" is kept as text but does not open the position
    // cells for editing.
    QTest::newRow("nmea Yes is not yes") << "//u:p@h:2101/VRS0 RTCM_3 52.4 13.1 Yes"
                                         << QStringList{"u:p", "h:2101/VRS0", "RTCM_3", "52.4", "13.1", "Yes", "0 byte(s)"}
                                         << false;
    QTest::newRow("six fields: the first five") << "//u:p@h:2101/M0 RTCM_3 1 2 no extra"
                                                 << QStringList{"u:p", "h:2101/M0", "RTCM_3", "1", "2", "no", "0 byte(s)"}
                                                 << false;
    // Splitting keeps empty parts, giving URL, "", "RTCM_3", "1", "2", "no". The first five are
    // used, so the decoder cell is empty, the nmea cell reads "2" and "no" is dropped.
    QTest::newRow("two blanks: an empty field") << "//u:p@h:2101/M0  RTCM_3 1 2 no"
                                                 << QStringList{"u:p", "h:2101/M0", "", "RTCM_3", "1", "2", "0 byte(s)"}
                                                 << false;
    QTest::newRow("four fields: the nmea cell empty")
        << "//u:p@h:2101/M0 RTCM_3 1 2"
        << QStringList{"u:p", "h:2101/M0", "RTCM_3", "1", "2", "", "0 byte(s)"} << false;
    QTest::newRow("two fields") << "//u:p@h:2101/M0 RTCM_3"
                                << QStringList{"u:p", "h:2101/M0", "RTCM_3", "", "", "", "0 byte(s)"} << false;
    QTest::newRow("IPv6 caster in brackets")
        << "//u:p@[::1]:21030/AAA0 RTCM_3 1 2 no"
        << QStringList{"u:p", "[::1]:21030/AAA0", "RTCM_3", "1", "2", "no", "0 byte(s)"} << false;
    // The caster runs no entry without a format field.
    QTest::newRow("URL alone: no row") << "//u:p@h:2101/M0" << QStringList{} << false;
  }
  void rowsFromEntries() {
    QFETCH(QString, entry);
    QFETCH(QStringList, cells);
    QFETCH(bool, positionEditable);
    setStore({{"mountPoints", QStringList{entry}}});
    zeqWindow window;
    QTableWidget* t = table(window);
    QCOMPARE(t->rowCount(), cells.isEmpty() ? 0 : 1);
    // Column 0 holds user and password and stays hidden, also when the table has no row; hence the
    // check before the early return.
    QVERIFY(t->isColumnHidden(0));
    if (cells.isEmpty()) return;
    for (int c = 0; c < 7; ++c) QCOMPARE(cellText(window, 0, c), cells[c]);
    // The decoder can be edited in each row, latitude and longitude only where the nmea field is
    // exactly "yes".
    const QList<bool> editable{false, false, true, positionEditable, positionEditable, false, false};
    for (int c = 0; c < 7; ++c) {
      // The flag test yields a flags object, so it is turned into a bool to match the type
      // QCOMPARE gets on the other side.
      QCOMPARE(bool(t->item(0, c)->flags() & Qt::ItemIsEditable), editable[c]);
      QVERIFY(t->item(0, c)->flags() & Qt::ItemIsSelectable);
    }
  }

  // Entries of fewer than five fields are streams of the caster (it runs
  // entries of two fields and more): each is a row, comes back from a save
  // as it was stored, and goes when its row is deleted. An entry the caster
  // does not run is no row and stays in the store.
  void shortEntriesAreRows() {
    // Five entries but four rows, as the last has no format field. The two blanks in SHORT2 leave
    // an empty decoder and put "1" in the latitude cell.
    const QStringList stored{"//u:p@h:2101/LONG0 RTCM_3 1 2 no", "//u:p@h:2101/SHORT0 RTCM_3",
                             "//h:2101/SHORT1 ZERO 1 2", "//h:2101/SHORT2  1", "//h:2101/URLONLY"};
    setStore({{"mountPoints", stored}});
    zeqWindow window;
    QTableWidget* t = table(window);
    QCOMPARE(t->rowCount(), 4);
    QCOMPARE(cellText(window, 1, 1), QStringLiteral("h:2101/SHORT0"));
    compareStates(window, {true, false, false});
    save(window);
    // Compared without sorting: the entries are already in table order, with the one that has no
    // row at the end. Short entries must not be padded to five fields.
    QCOMPARE(storedStreams(), stored);

    // Row 2 is SHORT1. It is edited before row 1 goes, because the deletion moves it up to row 1.
    t->item(2, 2)->setText("RTCM_3");
    t->selectRow(1);
    action(window, "actionDeleteMountPoints")->trigger();
    save(window);
    QCOMPARE(storedStreams(), (QStringList{"//u:p@h:2101/LONG0 RTCM_3 1 2 no", "//h:2101/SHORT1 RTCM_3 1 2",
                                           "//h:2101/SHORT2  1", "//h:2101/URLONLY"}));
  }

  void editsChangeOnlyTheirFields() {
    // The encoded @ and the second colon in the account would show a save that rebuilt the URL
    // from decoded parts.
    setStore({{"mountPoints", QStringList{"//us%40er:p:w@h:2101/VRS0 RTCM_3 52.4 13.1 yes"}}});
    zeqWindow window;
    table(window)->item(0, 2)->setText("RTCM_2");
    table(window)->item(0, 3)->setText("-24.567");
    table(window)->item(0, 4)->setText("358.872");
    save(window);
    QCOMPARE(storedStreams(), QStringList{"//us%40er:p:w@h:2101/VRS0 RTCM_2 -24.567 358.872 yes"});
  }

  // A blank typed into a cell would add a field to the entry.
  void blanksTypedIntoCellsAreRefused_data() {
    QTest::addColumn<int>("column");
    QTest::newRow("decoder") << 2;
    QTest::newRow("lat") << 3;
    QTest::newRow("long") << 4;
  }
  void blanksTypedIntoCellsAreRefused() {
    QFETCH(int, column);
    // The flag must be "yes" here, or the latitude and longitude cells would not open an editor.
    setStore({{"mountPoints", QStringList{"//u:p@h:2101/VRS0 RTCM_3 52.4 13.1 yes"}}});
    zeqWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTableWidget* t = table(window);
    t->setCurrentCell(0, column);
    t->editItem(t->item(0, column));
    // The cell editor is a child of the table's viewport, not of the table itself, and exists only
    // while a cell is being edited.
    auto* editor = t->viewport()->findChild<QLineEdit*>();
    QVERIFY(editor);
    // With the old value selected the typed text replaces it; otherwise "RTCM3x" would be joined
    // to what the cell held.
    editor->selectAll();
    QTest::keyClicks(editor, "RTCM 3 x");
    QTest::keyClick(editor, Qt::Key_Return);
    // The delegate commits through the event queue.
    QTRY_COMPARE(t->item(0, column)->text(), QStringLiteral("RTCM3x"));
    save(window);
    // value(0) gives an empty string if nothing was stored. Splitting that yields one part, so the
    // size check fails before an index goes out of range.
    const QStringList fields = storedStreams().value(0).split(' ');
    QCOMPARE(fields.size(), 5);
    // The URL is one field but fills columns 0 and 1, so a cell's field index is one less than its
    // column: column 3 is field 1 + 1 = 2.
    QCOMPARE(fields[column - 1], QStringLiteral("RTCM3x"));
  }

  void actionStates() {
    {
      zeqWindow empty;
      compareStates(empty, {false, false, false});
      // An empty list from the dialog adds no row and must leave Start disabled.
      addRows(empty, {});
      compareStates(empty, {false, false, false});
      addRows(empty, {"//u:p@h:2101/NEW0 RTCM_3 1 2 no"});
      compareStates(empty, {true, false, false});
    }
    // Stored as B0, A0, C0 but shown as A0, B0, C0, so the row numbers below follow the sorted
    // order.
    setStore({{"mountPoints", QStringList{"//u:p@h:2101/B0 RTCM_3 1 2 no", "//u:p@h:2101/A0 RTCM_3 1 2 no",
                                           "//u:p@h:2101/C0 RTCM_3 1 2 no"}}});
    zeqWindow window;
    QTableWidget* t = table(window);
    compareStates(window, {true, false, false});
    QCOMPARE(cellText(window, 0, 1), QStringLiteral("h:2101/A0"));
    t->selectRow(0);
    compareStates(window, {true, false, true});
    t->clearSelection();
    compareStates(window, {true, false, false});

    // Shift and Ctrl extend the selection of whole rows: delete rows 0 and 2.
    t->selectRow(0);
    // Select without Clear adds to the selection made before, and Rows widens the one index to its
    // whole row.
    t->selectionModel()->select(t->model()->index(2, 1),
                                QItemSelectionModel::Select | QItemSelectionModel::Rows);
    action(window, "actionDeleteMountPoints")->trigger();
    QCOMPARE(t->rowCount(), 1);
    // Rows 0 and 2 were A0 and C0. Removing row 0 first would turn row 2 into row 1, so that B0 is
    // left shows that the deletion copes with shifting numbers.
    QCOMPARE(cellText(window, 0, 1), QStringLiteral("h:2101/B0"));
    // Nothing is selected after a deletion, so Delete is off although a row remains.
    compareStates(window, {true, false, false});
    t->selectAll();
    action(window, "actionDeleteMountPoints")->trigger();
    QCOMPARE(t->rowCount(), 0);
    compareStates(window, {false, false, false});
    save(window);
    QCOMPARE(storedStreams(), QStringList());
  }

  void addedRowsAreSortedIn() {
    setStore({{"mountPoints", QStringList{"//u:p@h:2101/M0 RTCM_3 1 2 no"}}});
    zeqWindow window;
    // One entry sorts after the existing M0 and one before it, so appending or prepending both
    // would fail.
    addRows(window, {"//u:p@h:2101/Z0 RTCM_2 3 4 no", "//u:p@h:2101/A0 RTIGS 5 6 yes"});
    QTableWidget* t = table(window);
    QCOMPARE(t->rowCount(), 3);
    QVERIFY(t->isColumnHidden(0));
    QCOMPARE(cellText(window, 0, 1), QStringLiteral("h:2101/A0"));
    QCOMPARE(cellText(window, 1, 1), QStringLiteral("h:2101/M0"));
    QCOMPARE(cellText(window, 2, 1), QStringLiteral("h:2101/Z0"));
    QVERIFY(t->item(0, 3)->flags() & Qt::ItemIsEditable);
    save(window);
    // Not sorted before comparing: this pins that a save writes the entries in table order.
    QCOMPARE(storedStreams(),
             (QStringList{"//u:p@h:2101/A0 RTIGS 5 6 yes", "//u:p@h:2101/M0 RTCM_3 1 2 no",
                          "//u:p@h:2101/Z0 RTCM_2 3 4 no"}));
  }

  // A re-read of the stream list (as the caster's timer makes) keeps rows
  // that are not saved yet, unless the stored list itself has changed.
  void rereadKeepsUnsavedRowsUntilTheStoreChanges() {
    setStore({{"mountPoints", QStringList{"//u:p@h:2101/M0 RTCM_3 1 2 no"}}, {"binSampl", 10}, {"waitTime", 7}});
    zeqWindow window;
    addRows(window, {"//u:p@h:2101/NEW0 RTCM_3 1 2 no"});
    // NEW0 sorts after M0 and so is row 1. The edit makes its unsaved state differ from what was
    // added.
    table(window)->item(1, 2)->setText("RTCM_2");
    part<QSpinBox>(window, "waitTime")->setValue(3);
    zeqApp::rereadSettings();
    // The settings are read again first, and the window then compares them with what it shows. The
    // stored list is still the same here, so the new row and its edit stay.
    window.slotMountPointsRead({});
    QCOMPARE(table(window)->rowCount(), 2);
    QCOMPARE(cellText(window, 1, 2), QStringLiteral("RTCM_2"));
    // Only the rows are kept: the unsaved 3 in this box gives way to the stored 7.
    QCOMPARE(part<QSpinBox>(window, "waitTime")->value(), 7);
    QCOMPARE(part<QSpinBox>(window, "binSampl")->value(), 10);

    setStore({{"mountPoints", QStringList{"//u:p@h:2101/OTHER0 ZERO 1 2 no"}}, {"binSampl", 20}});
    zeqApp::rereadSettings();
    window.slotMountPointsRead({});
    // The changed list replaces the table, so both M0 and the unsaved NEW0 are gone.
    QCOMPARE(table(window)->rowCount(), 1);
    QCOMPARE(cellText(window, 0, 1), QStringLiteral("h:2101/OTHER0"));
    QCOMPARE(part<QSpinBox>(window, "binSampl")->value(), 20);
  }
};

ZEQ_TEST_MAIN(TestWindowTable)
#include "test_windowTable.moc"
