// The Add Mountpoints dialog against a scripted caster on 127.0.0.1: what
// each kind of answer shows and which buttons it leaves, the warning and a
// retry, giving up a download that hangs, and what the core makes of an
// entry built from a hostile record.
#include <QComboBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>
#include <memory>

#include "SourceTableView.h"
#include "gui/zeqTableDlg.h"
#include "support/GetThreadProbe.h"
#include "support/ModalAnswerer.h"
#include "support/TestCaster.h"
#include "support/ZeqTestMain.h"

Q_DECLARE_METATYPE(TestCaster::Script)

namespace {
const QString retrieving = QStringLiteral("Retrieving table of data ...");

// A full stream record: 18 fields after "STR".
QByteArray str(const QByteArray& mountPoint, const QByteArray& nmea = "0",
               const QByteArray& format = "RTCM 3") {
  return "STR;" + mountPoint + ";Town;" + format + ";1004(1);2;GPS;NETX;AUT;47.07;15.49;" + nmea +
         ";0;rx;none;B;N;2400;misc\r\n";
}

const QByteArray otherRecords =
    "CAS;caster.example;2101;Test;Op;0;AUT;47;15;none\r\n"
    "NET;NETX;Operator;B;N;http://info;none;http://reg/;none\r\n";

// The dialog and its parts, found by name as a user finds them by label.
struct Dialog {
  std::unique_ptr<zeqTableDlg> dialog = std::make_unique<zeqTableDlg>(nullptr);
  QComboBox* host = dialog->findChild<QComboBox*>(QStringLiteral("casterHostBox"));
  QLineEdit* port = dialog->findChild<QLineEdit*>(QStringLiteral("casterPortEdit"));
  QLineEdit* user = dialog->findChild<QLineEdit*>(QStringLiteral("casterUserEdit"));
  QLineEdit* password = dialog->findChild<QLineEdit*>(QStringLiteral("casterPasswordEdit"));
  QPushButton* getTable = dialog->findChild<QPushButton*>(QStringLiteral("buttonGetTable"));
  QPushButton* cancel = dialog->findChild<QPushButton*>(QStringLiteral("buttonCancel"));
  QPushButton* ok = dialog->findChild<QPushButton*>(QStringLiteral("buttonOK"));
  QTableView* table = sourcetable::view(dialog.get());
  QLabel* status = dialog->findChild<QLabel*>(QStringLiteral("tableStatus"));
  QList<QStringList> emitted;

  Dialog() {
    QObject::connect(dialog.get(), &zeqTableDlg::newMountPoints, dialog.get(),
                     [this](QStringList* list) {
                       emitted << *list;
                       delete list;
                     });
    dialog->show();
  }

  bool complete() const { return host && port && user && password && getTable && cancel && ok && table && status; }

  // Get table for the caster at host:port; true once the answer is shown.
  bool fetch(quint16 casterPort, const QString& casterHost = TestCaster::host(),
             int timeoutMs = 15000) {
    host->setEditText(casterHost);
    port->setText(QString::number(casterPort));
    getTable->click();
    return QTest::qWaitFor([&] { return status->text() != retrieving; }, timeoutMs);
  }

  QStringList column(int c) const { return sourcetable::column(table, c); }
  int rows() const { return sourcetable::rows(table); }
};
}  // namespace

class TestTableDlg : public QObject {
  Q_OBJECT
 private slots:
  void init() { QSettings().clear(); }

  void answers_data() {
    QTest::addColumn<TestCaster::Script>("script");
    QTest::addColumn<QStringList>("mountPoints");  // column 0, top to bottom
    QTest::addColumn<QStringList>("nmea");         // column 10
    QTest::addColumn<int>("columns");
    QTest::addColumn<bool>("retryOpen");
    QTest::addColumn<QString>("status");

    QTest::newRow("good table, rows sorted, nmea 0 is no, 1 or empty yes")
        << TestCaster::sourceTable(otherRecords + str("ZZZ0", "1") + str("AAA0", "0") + str("MMM0", ""))
        << QStringList{"AAA0", "MMM0", "ZZZ0"} << QStringList{"no", "yes", "yes"} << 18 << false
        << QString();
    QTest::newRow("no STR record")
        << TestCaster::sourceTable(otherRecords) << QStringList() << QStringList() << 0 << true
        << QStringLiteral("The table of data holds no streams");
    QTest::newRow("refused")
        << TestCaster::unauthorized() << QStringList() << QStringList() << 0 << true
        << QStringLiteral("No table of data, the caster answered: HTTP/1.0 401 Unauthorized");
    QTest::newRow("closed without a word")
        << TestCaster::raw("", true) << QStringList() << QStringList() << 0 << true
        << QStringLiteral("No answer from the caster");
    QTest::newRow("silent until the wait ends")
        << TestCaster::silence() << QStringList() << QStringList() << 0 << true
        << QStringLiteral("No answer from the caster");
    // Its last field arrives as "0\r\n": still "no".
    QTest::newRow("short first record sets the columns")
        << TestCaster::sourceTable("STR;SHORT;Town;RTCM 3;1004;2;GPS;NETX;AUT;47.07;15.49;0\r\n" +
                                   str("LONG0", "1"))
        << QStringList{"LONG0", "SHORT"} << QStringList{"yes", "no"} << 11 << false << QString();
    // Records without a mountpoint are no streams; they hide none after them.
    QTest::newRow("malformed first STR records")
        << TestCaster::sourceTable("STR\r\nSTR;\r\nSTR;;Town;RTCM 3\r\n" + str("BBB0") + str("AAA0", "1"))
        << QStringList{"AAA0", "BBB0"} << QStringList{"yes", "no"} << 18 << false << QString();
    QTest::newRow("only malformed STR records")
        << TestCaster::sourceTable("STR\r\nSTR;\r\n") << QStringList() << QStringList() << 0
        << true << QStringLiteral("The table of data holds no streams");
    QTest::newRow("cut off before its end")
        << TestCaster::raw("SOURCETABLE 200 OK\r\n" + str("BBB0") + str("AAA0", "1") + "STR;CCC0;Tow", true)
        << QStringList{"AAA0", "BBB0"} << QStringList{"yes", "no"} << 18 << true
        << QStringLiteral("Incomplete table of data: the caster stopped before its end");
    // Ended by the program's own bound, not by the caster: the rows so far stay.
    QTest::newRow("a line over the line bound")
        << TestCaster::raw("SOURCETABLE 200 OK\r\n" + str("BBB0") + str("AAA0") + QByteArray(1100 * 1024, 'x'),
                           false)
        << QStringList{"AAA0", "BBB0"} << QStringList{"no", "no"} << 18 << true
        << QStringLiteral("Table of data cut at a line over 1 MiB");
  }

  // What the status line says of each way a download ended.
  void statuses_data() {
    QTest::addColumn<int>("end");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<qint64>("bound");
    QTest::addColumn<bool>("hasStreams");
    QTest::addColumn<QString>("status");
    const QStringList cut{"SOURCETABLE 200 OK\r\n", "STR;A;\r\n"};
    const QStringList whole = cut + QStringList{"ENDSOURCETABLE\r\n"};
    QTest::newRow("whole") << int(zeqSourceTable::TableEnd) << whole << qint64(0) << true << QString();
    QTest::newRow("size bound") << int(zeqSourceTable::SizeBound) << cut << qint64(16 * 1024 * 1024) << true
                                << "Table of data cut at 16 MiB";
    QTest::newRow("time bound") << int(zeqSourceTable::TimeBound) << cut << qint64(60) << true
                                << "Table of data cut after 60 s";
    QTest::newRow("line bound") << int(zeqSourceTable::LineBound) << cut << qint64(1024 * 1024) << true
                                << "Table of data cut at a line over 1 MiB";
    QTest::newRow("caster stopped") << int(zeqSourceTable::CasterStopped) << cut << qint64(0) << true
                                    << "Incomplete table of data: the caster stopped before its end";
    QTest::newRow("time bound before any line") << int(zeqSourceTable::TimeBound) << QStringList() << qint64(60)
                                                << false << "No answer from the caster";
    QTest::newRow("no streams") << int(zeqSourceTable::TableEnd)
                                << QStringList{"SOURCETABLE 200 OK\r\n", "ENDSOURCETABLE\r\n"} << qint64(0)
                                << false << "The table of data holds no streams";
  }
  void statuses() {
    QFETCH(int, end);
    QFETCH(QStringList, lines);
    QFETCH(qint64, bound);
    QFETCH(bool, hasStreams);
    QFETCH(QString, status);
    zeqSourceTable::Download download;
    download.end = zeqSourceTable::End(end);
    download.lines = lines;
    download.bound = bound;
    QCOMPARE(zeqTableDlg::downloadStatus(download, hasStreams), status);
  }

  // A long status line wraps within the dialog: its end is in sight.
  void longStatusWraps() {
    TestCaster caster;
    caster.setScript("/", TestCaster::raw("HTTP/1.0 403 Forbidden: for the registered users of our network\r\n",
                                          true));
    Dialog d;
    QVERIFY(d.fetch(caster.port()));
    QVERIFY(d.status->text().endsWith("registered users of our network"));
    QVERIFY(d.status->fontMetrics().horizontalAdvance(d.status->text()) > d.dialog->width());
    QTRY_VERIFY(d.status->isVisible());
    const QRect room = d.status->contentsRect();
    const QRect needed = d.status->fontMetrics().boundingRect(QRect(0, 0, room.width(), 10000),
                                                              Qt::TextWordWrap, d.status->text());
    QVERIFY(needed.width() <= room.width());
    QTRY_VERIFY(needed.height() <= d.status->contentsRect().height());
    QVERIFY(d.dialog->rect().contains(d.status->geometry()));
  }

  // A host text with a blank or a control character names no caster: the
  // dialog says so and neither downloads, adds nor stores anything.
  void hostWithBlankRefused_data() {
    QTest::addColumn<QString>("host");
    QTest::newRow("blank") << "127.0.0.1 x";
    QTest::newRow("tab") << "127.0.0.1\tx";
    QTest::newRow("control character") << QString("127.0.0.1") + QChar(0x01);
  }
  void hostWithBlankRefused() {
    QFETCH(QString, host);
    QSettings settings;
    settings.setValue(QStringLiteral("casterHost"), QStringLiteral("caster.example"));
    TestCaster caster;
    caster.setScript("/", TestCaster::sourceTable(str("AAA0")));
    Dialog d;
    d.host->setEditText(host);
    d.port->setText(QString::number(caster.port()));
    const QString refused = QStringLiteral("The caster host must not hold blanks or control characters");
    d.getTable->click();
    QCOMPARE(d.status->text(), refused);
    QVERIFY(d.getTable->isEnabled());
    d.ok->click();
    QCOMPARE(d.status->text(), refused);
    QVERIFY(d.dialog->isVisible());
    QVERIFY(d.dialog->result() != QDialog::Accepted);
    QVERIFY(d.emitted.isEmpty());
    QCOMPARE(settings.value(QStringLiteral("casterHost")).toString(), QStringLiteral("caster.example"));
    QVERIFY(!settings.contains(QStringLiteral("casterHostList")));
    QVERIFY(!settings.contains(QStringLiteral("casterPort")));
    QCOMPARE(caster.connectionCount(), 0);

    // Blanks around the host go before the check.
    d.host->setEditText(" " + TestCaster::host() + " ");
    QVERIFY(d.fetch(caster.port(), d.host->currentText()));
    QCOMPARE(d.rows(), 1);
    d.ok->click();
    QCOMPARE(d.dialog->result(), int(QDialog::Accepted));
    QCOMPARE(settings.value(QStringLiteral("casterHost")).toString(), TestCaster::host());
  }

  // A mountpoint listed in UTF-8 is shown as meant and requested with the
  // bytes the caster listed: dialog, entry, stream thread, request line.
  // A name the caster lists in UTF-8, or in Latin-1 (a table that is no
  // valid UTF-8), is shown as the name and requested with the listed bytes.
  void foreignMountpointRequestedAsListed_data() {
    QTest::addColumn<QByteArray>("listed");
    QTest::addColumn<QByteArray>("path");
    QTest::newRow("UTF-8") << QByteArray("Z\xc3\xbcrich0") << QByteArray("/Z%C3%BCrich0");
    QTest::newRow("Latin-1") << QByteArray("Z\xfcrich0") << QByteArray("/Z%FCrich0");
  }
  void foreignMountpointRequestedAsListed() {
    QFETCH(QByteArray, listed);
    QFETCH(QByteArray, path);
    TestCaster caster;
    caster.setScript("/", TestCaster::sourceTable(str(listed)));
    caster.setScript(path, TestCaster::icy());
    Dialog d;
    QVERIFY(d.fetch(caster.port()));
    QCOMPARE(d.column(0), QStringList{QString::fromUtf8("Z\xc3\xbcrich0")});
    d.table->selectRow(0);
    d.ok->click();
    QCOMPARE(d.emitted.value(0).size(), 1);
    const QStringList fields = d.emitted.at(0).at(0).split(QLatin1Char(' '));
    QCOMPARE(fields.at(0), QStringLiteral("//127.0.0.1:") + QString::number(caster.port()) +
                               QString::fromLatin1(path));
    GetThreadProbe thread(QUrl(fields.at(0)), fields.at(1).toLatin1(), fields.at(2).toLatin1(),
                          fields.at(3).toLatin1(), fields.at(4).toLatin1(), 0);
    QCOMPARE(thread.initRun(), zeqGetThread::Ready);
    const QByteArray request = caster.request(1);
    QVERIFY2(request.startsWith("GET " + path + " HTTP/1.0\r\n"), request.constData());
  }

  void answers() {
    QFETCH(TestCaster::Script, script);
    QFETCH(QStringList, mountPoints);
    QFETCH(QStringList, nmea);
    QFETCH(int, columns);
    QFETCH(bool, retryOpen);
    QFETCH(QString, status);
    TestCaster caster;
    caster.setScript("/", script);
    Dialog d;
    QVERIFY(d.complete());
    QVERIFY(d.fetch(caster.port()));
    QCOMPARE(d.status->text(), status);
    QCOMPARE(d.getTable->isEnabled(), retryOpen);
    QCOMPARE(d.rows(), mountPoints.size());
    QCOMPARE(sourcetable::columns(d.table), columns);
    if (mountPoints.isEmpty()) return;
    QCOMPARE(d.column(0), mountPoints);
    QCOMPARE(d.column(10), nmea);
    const QStringList labels = QStringLiteral(
        "mountpoint,identifier,format,format-details,carrier,system,network,country,latitude,"
        "longitude,nmea,solution,generator,compress.,authentic.,fee,bitrate,misc").split(',');
    for (int c = 0; c < columns; ++c) QCOMPARE(sourcetable::label(d.table, c), labels.at(c));
    QVERIFY(!(d.table->model()->index(0, 0).flags() & Qt::ItemIsEditable));
    QVERIFY(d.table->isSortingEnabled());
  }

  // A record meant to break the entry: blanks, "#", "?", "%" in the
  // mountpoint, CR inside fields. The entry keeps five fields and the core
  // asks the caster for exactly that mountpoint.
  void hostileRecordGivesSoundEntry() {
    TestCaster caster;
    caster.setScript("/", TestCaster::sourceTable(
                              "STR;A B#C?%;Town;RTCM 3\rx;1004;2;GPS;NETX;AUT; 47.07 ;15\r49;0\r\n"));
    caster.setScript("/A%20B%23C%3F%25", TestCaster::icy());
    Dialog d;
    QVERIFY(d.fetch(caster.port()));
    QCOMPARE(d.column(0), QStringList{"A B#C?%"});
    QCOMPARE(d.column(10), QStringList{"no"});
    d.user->setText(QStringLiteral("u@x"));
    d.password->setText(QStringLiteral("p:w d"));
    d.table->selectRow(0);
    d.ok->click();
    QCOMPARE(d.emitted.size(), 1);
    QCOMPARE(d.emitted.at(0).size(), 1);
    const QStringList fields = d.emitted.at(0).at(0).split(QLatin1Char(' '));
    QCOMPARE(fields.mid(1), (QStringList{"RTCM_3_x", "47.07", "15_49", "no"}));

    // As the caster object reads an entry.
    const QUrl url(fields.at(0));
    QVERIFY(url.isValid());
    QCOMPARE(url.userName(), QStringLiteral("u@x"));
    QCOMPARE(url.password(), QStringLiteral("p:w d"));
    QCOMPARE(url.host(), TestCaster::host());
    QCOMPARE(url.port(), int(caster.port()));
    QCOMPARE(url.path(), QStringLiteral("/A B#C?%"));
    GetThreadProbe thread(url, fields.at(1).toLatin1(), fields.at(2).toLatin1(),
                          fields.at(3).toLatin1(), fields.at(4).toLatin1(), 0);
    QCOMPARE(thread.initRun(), zeqGetThread::Ready);
    const QByteArray request = caster.request(1);
    QVERIFY2(request.startsWith("GET /A%20B%23C%3F%25 HTTP/1.0\r\n"), request.constData());
    QVERIFY(request.contains("Authorization: Basic " + QByteArray("u@x:p:w d").toBase64() + "\r\n"));
  }

  // No connection: the parentless warning box, then a second try works.
  void warningThenRetry() {
    Dialog d;
    QVERIFY(d.getTable->isEnabled());
    QVERIFY(d.getTable->isDefault());
    ModalAnswerer answer(QMessageBox::Ok);
    QVERIFY(d.fetch(TestCaster::refusedPort()));
    QTRY_VERIFY(answer.count() > 0);
    const ModalAnswerer::Box box = answer.lastBox();
    QCOMPARE(box.title, QStringLiteral("ZEQ"));
    QCOMPARE(box.text, QStringLiteral("Cannot retrieve table of data"));
    QCOMPARE(box.icon, QMessageBox::Warning);
    QCOMPARE(box.buttons, QList<QMessageBox::StandardButton>{QMessageBox::Ok});
    QVERIFY(!box.hadParent);
    QVERIFY(d.getTable->isEnabled());
    QCOMPARE(d.rows(), 0);
    QCOMPARE(d.status->text(), QStringLiteral("Cannot retrieve table of data"));

    TestCaster caster;
    caster.setScript("/", TestCaster::sourceTable(str("GOOD0")));
    QVERIFY(d.fetch(caster.port()));
    QCOMPARE(d.column(0), QStringList{"GOOD0"});
    QVERIFY(!d.getTable->isEnabled());
    QVERIFY(d.status->text().isEmpty());
  }

  // A retry after a cut-off table shows the new table only.
  void retryReplacesCutOffTable() {
    TestCaster caster;
    caster.setScript("/", TestCaster::raw("SOURCETABLE 200 OK\r\n" + str("OLD0") + str("OLD1"), true));
    Dialog d;
    QVERIFY(d.fetch(caster.port()));
    QCOMPARE(d.rows(), 2);
    QVERIFY(d.getTable->isEnabled());
    d.table->sortByColumn(0, Qt::DescendingOrder);
    caster.setScript("/", TestCaster::sourceTable(str("NEW1") + str("NEW0")));
    QVERIFY(d.fetch(caster.port()));
    QCOMPARE(d.column(0), (QStringList{"NEW0", "NEW1"}));
  }

  // While a download runs the window answers, "Get table" cannot start a
  // second one, and Cancel ends the download at once: the caster sees the
  // connection closed within half a second.
  void cancelDuringSilentDownload() {
    QTcpServer server;  // in this thread: it accepts only while the event loop runs
    QVERIFY(server.listen(QHostAddress::LocalHost));
    QPointer<QTcpSocket> peer;
    Dialog d;
    QElapsedTimer sinceCancel;
    bool disabledWhileRunning = false;
    connect(&server, &QTcpServer::newConnection, this, [&] {
      peer = server.nextPendingConnection();
      disabledWhileRunning = !d.getTable->isEnabled() && d.ok->isEnabled() && d.cancel->isEnabled();
      d.getTable->click();  // ignored
      QTimer::singleShot(200, d.dialog.get(), [&] {
        sinceCancel.start();
        d.cancel->click();
      });
    });
    QTimer::singleShot(0, d.dialog.get(), [&] {
      d.host->setEditText(TestCaster::host());
      d.port->setText(QString::number(server.serverPort()));
      d.getTable->click();
    });
    QCOMPARE(d.dialog->exec(), int(QDialog::Rejected));
    QVERIFY(sinceCancel.isValid());
    QVERIFY(sinceCancel.elapsed() < 500);
    QVERIFY(disabledWhileRunning);
    QVERIFY(peer);
    QTRY_VERIFY_WITH_TIMEOUT(peer->state() == QAbstractSocket::UnconnectedState, 500);
    QVERIFY(sinceCancel.elapsed() < 500);
    QVERIFY(!server.hasPendingConnections());  // the ignored click made no second download
    QVERIFY(d.emitted.isEmpty());
  }

  // A dialog deleted mid-download gives the download up: the caster sees
  // the connection closed within half a second. An answer that comes just
  // as the dialog goes reaches nobody.
  void deletedMidDownload() {
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    for (const bool answerAtOnce : {false, true}) {
      auto d = std::make_unique<Dialog>();
      d->host->setEditText(TestCaster::host());
      d->port->setText(QString::number(server.serverPort()));
      d->getTable->click();
      QTRY_VERIFY(server.hasPendingConnections());
      QTcpSocket* peer = server.nextPendingConnection();
      QTRY_VERIFY(peer->bytesAvailable() > 0);  // the request is out: the download reads
      if (answerAtOnce) {
        peer->write("SOURCETABLE 200 OK\r\n" + str("LATE0") + "ENDSOURCETABLE\r\n");
        peer->flush();
      }
      QElapsedTimer sinceDelete;
      sinceDelete.start();
      d.reset();
      QTRY_VERIFY_WITH_TIMEOUT(peer->state() == QAbstractSocket::UnconnectedState, 1000);
      QVERIFY(sinceDelete.elapsed() < 500);
      QTest::qWait(100);  // anything still queued is delivered now
      delete peer;
    }
  }

  // Tens of thousands of rows are shown and go with the dialog.
  void largeTable() {
    QByteArray records;
    const int count = 30000;
    for (int i = count - 1; i >= 0; --i) records += str("M" + QByteArray::number(100000 + i));
    TestCaster caster;
    caster.setScript("/", TestCaster::sourceTable(records));
    auto d = std::make_unique<Dialog>();
    QVERIFY(d->fetch(caster.port(), TestCaster::host(), 60000));
    QCOMPARE(d->rows(), count);
    QCOMPARE(sourcetable::cell(d->table, 0, 0), QStringLiteral("M100000"));
    d->table->selectAll();
    d->ok->click();
    QCOMPARE(d->emitted.value(0).size(), count);
    d.reset();
  }

  // OK without a selected row: the caster keys are written and an empty list
  // goes out; a host typed but never entered is used, stored as the current
  // host and put first in the history (the latest hosts are the ones kept).
  void okWithoutSelection() {
    QSettings settings;
    settings.setValue(QStringLiteral("casterHost"), QStringLiteral("caster.example"));
    settings.setValue(QStringLiteral("casterHostList"), QStringList{"other.example"});
    TestCaster caster;
    caster.setScript("/", TestCaster::sourceTable(str("AAA0")));
    Dialog d;
    QVERIFY(d.fetch(caster.port()));  // host typed into the box
    QCOMPARE(caster.connectionCount(), 1);
    QCOMPARE(d.rows(), 1);
    d.user->setText(QStringLiteral("me"));
    d.ok->click();
    QCOMPARE(d.dialog->result(), int(QDialog::Accepted));
    QCOMPARE(d.emitted, QList<QStringList>{QStringList()});
    QCOMPARE(settings.value(QStringLiteral("casterHost")).toString(), TestCaster::host());
    QCOMPARE(settings.value(QStringLiteral("casterHostList")).toStringList(),
             (QStringList{TestCaster::host(), "caster.example", "other.example"}));
    QCOMPARE(settings.value(QStringLiteral("casterPort")).toString(), QString::number(caster.port()));
    QCOMPARE(settings.value(QStringLiteral("casterUser")).toString(), QStringLiteral("me"));
    QVERIFY(!settings.contains(QStringLiteral("casterPassword")));
  }

  // Entries follow the rows as displayed, also after the user re-sorted
  // them; formats lose their blanks, the table keeps them.
  void entriesFollowDisplayedOrder() {
    TestCaster caster;
    caster.setScript("/", TestCaster::sourceTable(str("AAA0", "0", "RTCM 2.3") + str("BBB0", "1") +
                                                  str("CCC0")));
    Dialog d;
    QVERIFY(d.fetch(caster.port()));
    d.user->clear();
    d.password->clear();  // an earlier OK's password is held for the run
    d.table->sortByColumn(0, Qt::DescendingOrder);
    for (int row : {0, 2}) {
      d.table->selectionModel()->select(d.table->model()->index(row, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    QCOMPARE(sourcetable::cell(d.table, 2, 2), QStringLiteral("RTCM 2.3"));
    d.ok->click();
    const QString base = QStringLiteral("//127.0.0.1:%1/").arg(caster.port());
    QCOMPARE(d.emitted.value(0),
             (QStringList{base + "CCC0 RTCM_3 47.07 15.49 no", base + "AAA0 RTCM_2.3 47.07 15.49 no"}));
  }

  // Cancel, Escape and the close button write nothing and emit nothing.
  void rejectWritesNothing() {
    QSettings settings;
    settings.setValue(QStringLiteral("casterHost"), QStringLiteral("caster.example"));
    for (int way = 0; way < 3; ++way) {
      Dialog d;
      d.host->setEditText(QStringLiteral("changed.example"));
      if (way == 0) d.cancel->click();
      if (way == 1) QTest::keyClick(d.dialog.get(), Qt::Key_Escape);
      if (way == 2) d.dialog->close();
      QCOMPARE(d.dialog->result(), int(QDialog::Rejected));
      QVERIFY(d.emitted.isEmpty());
      QCOMPARE(settings.value(QStringLiteral("casterHost")).toString(), QStringLiteral("caster.example"));
      QVERIFY(!settings.contains(QStringLiteral("casterHostList")));
    }
  }
};

ZEQ_TEST_MAIN(TestTableDlg)
#include "test_tableDlg.moc"
