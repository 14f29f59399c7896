// Stream-list entries of the Add Mountpoints dialog read back by the core
// exactly as they were meant (account, host, port, mountpoint), and the
// caster host history of the dialog.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QtTest>

#include "app/zeqSettingsStore.h"
#include "core/zeqStreamList.h"
#include "stream/zeqGetThread.h"
#include "SourceTableView.h"
#include "gui/zeqTableDlg.h"
#include "support/TestCaster.h"
#include "support/ZeqTestMain.h"
#include "ntrip/zeqNtripRequest.h"

// Follows what a user types in the dialog through the code that later reads it. The urls test
// builds one stream-list entry with mountPointEntry, parses it with zeqStreamList, and checks that
// zeqGetThread and zeqNtripRequest get back the typed fields. The other tests work on a real
// zeqTableDlg: they fill the store or the fields, call accept(), and compare the box, the emitted
// entries and the stored keys. Their only shared state is the QSettings store, which init()
// empties.
class TestTableDlgEntries : public QObject {
  Q_OBJECT
 private slots:
  // QtTest calls this before each data row as well, so hosts saved by accept() in one row cannot
  // appear in the box of the next.
  void init() { QSettings().clear(); }

  // The first four columns are the typed input. The column url is the expected entry up to its
  // first blank, still percent-encoded.
  void urls_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("mountPoint");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QByteArray>("target");  // of the core's request line

    QTest::newRow("no account") << "" << "" << "caster.example" << "ABCD0"
                                << "//caster.example:2101/ABCD0" << QByteArray("/ABCD0");
    QTest::newRow("user without password") << "me" << "" << "caster.example" << "ABCD0"
                                           << "//me@caster.example:2101/ABCD0" << QByteArray("/ABCD0");
    // The colon stays in front of the password although the user is empty; without it "pw" would
    // be read as a user name.
    QTest::newRow("password without user") << "" << "pw" << "caster.example" << "ABCD0"
                                           << "//:pw@caster.example:2101/ABCD0" << QByteArray("/ABCD0");
    QTest::newRow("user with at sign") << "me@home" << "pw" << "caster.example" << "ABCD0"
                                       << "//me%40home:pw@caster.example:2101/ABCD0" << QByteArray("/ABCD0");
    // Reserved characters are escaped one by one, and the e acute as its two UTF-8 bytes, C3 and
    // A9. The blank has to become %20 because blanks separate the fields of an entry.
    QTest::newRow("password with colon, at sign, blank, percent, e acute")
        << "me" << QString::fromUtf8(":@ %\xc3\xa9") << "caster.example" << "ABCD0"
        << "//me:%3A%40%20%25%C3%A9@caster.example:2101/ABCD0" << QByteArray("/ABCD0");
    // The brackets are added around a bare IPv6 address, so that its colons are not taken for the
    // one before the port.
    QTest::newRow("IPv6 host") << "me" << "pw" << "::1" << "ABCD0" << "//me:pw@[::1]:2101/ABCD0"
                               << QByteArray("/ABCD0");
    QTest::newRow("IPv6 host typed in brackets") << "" << "" << "[2001:db8::7]" << "ABCD0"
                                                 << "//[2001:db8::7]:2101/ABCD0" << QByteArray("/ABCD0");
    // Left bare, # would start a fragment and ? a query, and the mountpoint would end at "A".
    QTest::newRow("mountpoint with #, ?, % and a blank")
        << "" << "" << "caster.example" << "A#B?C% D" << "//caster.example:2101/A%23B%3FC%25%20D"
        << QByteArray("/A%23B%3FC%25%20D");
  }

  void urls() {
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, host);
    QFETCH(QString, mountPoint);
    QFETCH(QString, url);
    QFETCH(QByteArray, target);
    const QString entry = zeqTableDlg::mountPointEntry(user, password, host, 2101, mountPoint,
                                                       QStringLiteral("RTCM 3"), QStringLiteral("47.07"),
                                                       QStringLiteral("15.49"), QStringLiteral("no"));
    // The format "RTCM 3" comes out as RTCM_3, since its blank would otherwise shift the latitude
    // and the fields after it by one.
    QCOMPARE(entry, url + " RTCM_3 47.07 15.49 no");

    // As the caster reads the stream list.
    const zeqStreamList list(QStringList{entry});
    QCOMPARE(list.streams().size(), std::size_t(1));
    const QUrl parsed = list.streams().front().url;
    QVERIFY2(parsed.isValid(), qPrintable(parsed.errorString()));
    // QUrl's getters decode fully by default, so the result is compared with the typed text:
    // me%40home gives me@home again.
    QCOMPARE(parsed.userName(), user);
    QCOMPARE(parsed.password(), password);
    // QUrl::host() returns an IPv6 address without brackets, so typed ones are removed before
    // comparing.
    QString bareHost = host;
    bareHost.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
    QCOMPARE(parsed.host(), bareHost);
    QCOMPARE(parsed.port(), 2101);
    QCOMPARE(parsed.path(), QLatin1Char('/') + mountPoint);

    // The stream thread's identifier and the request it sends.
    zeqGetThread thread(list.streams().front(), zeqSettingsStore::read());
    QCOMPARE(thread.format(), QByteArray("RTCM_3"));
    QCOMPARE(thread.latitude(), QByteArray("47.07"));
    QCOMPARE(thread.longitude(), QByteArray("15.49"));
    // The identifier is the decoded mountpoint, "A#B?C% D", whereas the request line below carries
    // the encoded form.
    QCOMPARE(thread.staID(), mountPoint.toLatin1());
    const QByteArray request = zeqNtripRequest::request(parsed, "", "", "no", false, QTime(12, 0));
    // Matching through the HTTP version also proves that nothing follows the target and that no
    // bare blank splits it.
    QVERIFY2(request.startsWith("GET " + target + " HTTP/1.0\r\n"), request.constData());
    // Credentials are encoded from the typed text, not from its percent-encoded form. User "me"
    // without password gives base64 of "me:", which is bWU6.
    const QByteArray authorization =
        "Authorization: Basic " + (user + ':' + password).toUtf8().toBase64() + "\r\n";
    QCOMPARE(request.contains(authorization), !user.isEmpty() || !password.isEmpty());
    // Without an account there must be no such header at all; the check above would miss one with
    // other content.
    QCOMPARE(request.contains("Authorization"), !user.isEmpty() || !password.isEmpty());
  }

  void hostHistory_data() {
    // A QVariant, so that an invalid value can stand for a key that was never written, as opposed
    // to an empty host.
    QTest::addColumn<QVariant>("casterHost");
    QTest::addColumn<QStringList>("casterHostList");
    QTest::addColumn<QStringList>("items");

    QTest::newRow("nothing stored") << QVariant() << QStringList() << QStringList{""};
    // The missing current host still takes the first place, as an empty item, and the list
    // follows.
    QTest::newRow("list without casterHost")
        << QVariant() << QStringList{"a.example"} << QStringList{"", "a.example"};
    // Hosts are compared without regard to case, and the spelling of casterHost wins over the one
    // in the list.
    QTest::newRow("current host in the list in another case")
        << QVariant("Caster.Example") << QStringList{"caster.example", "b.example"}
        << QStringList{"Caster.Example", "b.example"};
    // The current host goes first, then b.example; B.EXAMPLE and the second b.example are dropped
    // as repeats, and c.example stays last.
    QTest::newRow("a host twice")
        << QVariant("a.example") << QStringList{"b.example", "B.EXAMPLE", "c.example", "b.example"}
        << QStringList{"a.example", "b.example", "c.example"};
  }

  // Each host once, the stored one current; OK writes the items back.
  void hostHistory() {
    QFETCH(QVariant, casterHost);
    QFETCH(QStringList, casterHostList);
    QFETCH(QStringList, items);
    QSettings settings;
    if (casterHost.isValid()) settings.setValue(QStringLiteral("casterHost"), casterHost);
    // The store has to be filled before the dialog is constructed, because the box is inspected
    // right after that.
    settings.setValue(QStringLiteral("casterHostList"), casterHostList);
    zeqTableDlg dialog(nullptr);
    auto* box = dialog.findChild<QComboBox*>(QStringLiteral("casterHostBox"));
    QVERIFY(box);
    QVERIFY(box->isEditable());
    QStringList shown;
    for (int i = 0; i < box->count(); ++i) shown << box->itemText(i);
    QCOMPARE(shown, items);
    QCOMPARE(box->currentIndex(), 0);
    dialog.accept();
    QCOMPARE(settings.value(QStringLiteral("casterHostList")).toStringList(), items);
    QCOMPARE(settings.value(QStringLiteral("casterHost")).toString(), items.at(0));
  }

  // A port text that is no port counts as 0 in the entries; the text itself
  // is what the store keeps.
  void portNotANumber() {
    TestCaster caster;
    caster.setScript("/", TestCaster::sourceTable("STR;ABCD0;Town;RTCM 3;1004;2;GPS;N;AUT;47;15;0\r\n"));
    zeqTableDlg dialog(nullptr);
    QList<QStringList> emitted;
    connect(&dialog, &zeqTableDlg::newMountPoints, this, [&](QStringList* list) {
      // The list arrives as a pointer that the receiver owns: it is copied first, then deleted.
      emitted << *list;
      delete list;
    });
    auto* port = dialog.findChild<QLineEdit*>(QStringLiteral("casterPortEdit"));
    QTableView* table = sourcetable::view(&dialog);
    dialog.findChild<QComboBox*>(QStringLiteral("casterHostBox"))->setEditText(TestCaster::host());
    // The real port is needed until the table has arrived; the bad text replaces it only after a
    // row is selected.
    port->setText(QString::number(caster.port()));
    dialog.findChild<QPushButton*>(QStringLiteral("buttonGetTable"))->click();
    QTRY_COMPARE(sourcetable::rows(table), 1);
    table->selectRow(0);
    // The third character is the letter O, so the text is no number and the entry gets port 0.
    port->setText(QStringLiteral("21O1"));
    dialog.accept();
    // The nested list also checks that the signal came exactly once, with one entry.
    QCOMPARE(emitted, QList<QStringList>{QStringList{"//127.0.0.1:0/ABCD0 RTCM_3 47 15 no"}});
    QCOMPARE(QSettings().value(QStringLiteral("casterPort")).toString(), QStringLiteral("21O1"));
  }
};

ZEQ_TEST_MAIN(TestTableDlgEntries)
#include "test_tableDlgEntries.moc"
