// The byte counter cell of the stream table.
#include <QTableWidget>
#include <QtTest>
#include <thread>

#include "support/GetThreadProbe.h"
#include "gui/zeqTableItem.h"
#include "support/ZeqTestMain.h"

namespace {
// A stream thread that is never started: the test emits its signal.
class SilentStream : public GetThreadProbe {
 public:
  SilentStream() : GetThreadProbe(QUrl(QStringLiteral("//127.0.0.1:1/ABCD0")), "ZERO", "", "", "no", 0) {}
  void report(double n) { emit newBytes(staID(), n); }
};
}  // namespace

class TestTableItem : public QObject {
  Q_OBJECT
 private slots:
  void init() {
    QSettings s;
    s.clear();
  }

  void counterTexts_data() {
    QTest::addColumn<QList<double>>("reports");
    QTest::addColumn<QString>("shown");
    QTest::newRow("new cell") << QList<double>{} << "0 byte(s)";
    QTest::newRow("999 bytes") << QList<double>{500, 499} << "999 byte(s)";
    QTest::newRow("exactly 1000") << QList<double>{999, 1} << "    1 kb";
    QTest::newRow("1536") << QList<double>{1536} << "1.536 kb";
    QTest::newRow("999999") << QList<double>{999999} << "999.999 kb";
    QTest::newRow("exactly 1000000") << QList<double>{400000, 600000} << "    1 Mb";
    QTest::newRow("1234567") << QList<double>{1234567} << "1.23457 Mb";
    QTest::newRow("999999999 rounds to 1000") << QList<double>{999999999} << " 1000 Mb";
    QTest::newRow("1e12 in exponent form") << QList<double>{1e12} << "1e+06 Mb";
    QTest::newRow("fractions add up before the cut") << QList<double>{0.6, 0.6} << "1 byte(s)";
  }
  void counterTexts() {
    QFETCH(QList<double>, reports);
    QFETCH(QString, shown);
    zeqTableItem cell;
    for (double n : reports) cell.slotNewBytes("ABCD0", n);
    QCOMPARE(cell.text(), shown);
    QCOMPARE(cell.flags(), QTableWidgetItem().flags());
  }

  // Reports from the stream's own thread arrive through the event queue;
  // a second connection to the same stream must not count twice, and a
  // report still queued when the cell goes reaches no other cell.
  void countsQueuedReportsOnceAndDropsThemWithTheCell() {
    SilentStream stream;
    QTableWidget table(2, 1);
    auto* first = new zeqTableItem();
    auto* second = new zeqTableItem();
    table.setItem(0, 0, first);
    table.setItem(1, 0, second);
    first->connectByteCounter(&stream);
    first->connectByteCounter(&stream);
    second->connectByteCounter(&stream);

    std::thread worker([&] { stream.report(600); });
    worker.join();
    QTRY_COMPARE(first->text(), QStringLiteral("600 byte(s)"));
    QTRY_COMPARE(second->text(), QStringLiteral("600 byte(s)"));

    std::thread late([&] { stream.report(700); });
    late.join();
    table.removeRow(0);  // deletes the first cell with its queued report
    QTRY_COMPARE(second->text(), QStringLiteral("  1.3 kb"));
    QTest::qWait(50);
    QCOMPARE(second->text(), QStringLiteral("  1.3 kb"));
    QCOMPARE(table.rowCount(), 1);
  }
};

ZEQ_TEST_MAIN(TestTableItem)
#include "test_tableItem.moc"
