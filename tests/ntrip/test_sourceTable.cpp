// Source-table download and its cache: what the list holds for each kind of
// answer, which calls reach the caster, and that one slow caster blocks
// nobody else.
#include <QThread>
#include <QtTest>
#include <memory>

#include "core/zeqWait.h"
#include "ntrip/zeqSourceTable.h"
#include "support/TestCaster.h"
#include "support/ZeqTestMain.h"

// Lets a Script travel through QVariant, which addColumn and QFETCH use to store and fetch the
// test data.
Q_DECLARE_METATYPE(TestCaster::Script)

namespace {
// One record of each kind. The STR record names its network NETX in field 7, counted from 0, and
// the NET record carries the same name in field 1.
const QByteArray records =
    "CAS;caster.example;2101;Test;Op;0;DEU;50;8;none\r\n"
    "NET;NETX;Operator;B;N;http://info;http://skl/;http://reg/;none\r\n"
    "STR;ABCD0;Town;RTCM 3;1004;2;GPS;NETX;DEU;50;8;0;0;rx;none;B;N;0;\r\n";

// Builds the expected list in the form the download gives: one string per line, line end included.
// "A\r\n\r\n" gives "A\r\n" and "\r\n"; the empty piece after the last newline is dropped. The
// input must end with a line end, since an unfinished tail would get a newline added.
QStringList linesOf(const QByteArray& bytes) {
  QStringList out;
  for (const QByteArray& line : bytes.split('\n')) {
    if (!line.isEmpty()) out << QString::fromLatin1(line + '\n');
  }
  return out;
}

// With alwaysRead false a cached table may answer the call; with true the caster is asked each
// time. The result is passed on: 0 after an answer of whatever content, -1 when no connection
// comes about.
int fetch(const TestCaster& caster, QStringList& lines, bool alwaysRead) {
  return zeqSourceTable::fetchSourceTable(TestCaster::host(), caster.port(), lines, alwaysRead, zeqProxy());
}
}  // namespace

class TestSourceTable : public QObject {
  Q_OBJECT
 private slots:
  void answers_data() {
    QTest::addColumn<TestCaster::Script>("script");
    QTest::addColumn<QStringList>("expected");
    const QByteArray tableHeader =
        "SOURCETABLE 200 OK\r\nServer: TestCaster\r\nContent-Type: text/plain\r\n";
    const QByteArray body = records + "ENDSOURCETABLE\r\n";
    // The header lines that follow SOURCETABLE 200 OK belong to the list, and so does the blank
    // line after them.
    QTest::newRow("complete table")
        << TestCaster::sourceTable(records)
        << linesOf(tableHeader + "Content-Length: " + QByteArray::number(body.size()) +
                   "\r\n\r\n" + body);
    // Here the answer begins with an HTTP status line instead, and everything up to and including
    // the blank line is left out, so the list starts at SOURCETABLE.
    QTest::newRow("HTTP header before the table")
        << TestCaster::raw("HTTP/1.0 200 OK\r\nServer: x\r\n\r\nSOURCETABLE 200 OK\r\n" + body, true)
        << linesOf("SOURCETABLE 200 OK\r\n" + body);
    // The text 200 OK inside a record has the effect of a header start: STR;A, STR;B and the blank
    // line vanish and the list goes on with STR;C. Nothing after ENDSOURCETABLE is taken.
    QTest::newRow("record with 200 OK drops up to the next blank line")
        << TestCaster::raw("SOURCETABLE 200 OK\r\nSTR;A;200 OK;\r\nSTR;B;\r\n\r\nSTR;C;\r\n"
                           "ENDSOURCETABLE\r\nSTR;after;\r\n",
                           true)
        << linesOf("SOURCETABLE 200 OK\r\nSTR;C;\r\nENDSOURCETABLE\r\n");
    QTest::newRow("refusal is one line")
        << TestCaster::unauthorized() << linesOf("HTTP/1.0 401 Unauthorized\r\n");
    // The last piece has no line end when the connection closes, so it is left out while the whole
    // records before it stay.
    QTest::newRow("data stop before the end")
        << TestCaster::raw("SOURCETABLE 200 OK\r\n" + records + "STR;no line end", true)
        << linesOf("SOURCETABLE 200 OK\r\n" + records);
  }

  void answers() {
    QFETCH(TestCaster::Script, script);
    QFETCH(QStringList, expected);
    TestCaster caster;
    caster.setScript("/", script);
    // The old entry shows that a fetch replaces the contents of the list and does not append to
    // them.
    QStringList lines{QStringLiteral("stale")};
    // Zero is expected for the refusal and the cut table too, so a caller can't take it as a sign
    // of a complete table.
    QCOMPARE(fetch(caster, lines, true), 0);
    QCOMPARE(lines, expected);
    QVERIFY(caster.request(0).startsWith("GET / HTTP/1.0\r\n"));
  }

  void cacheHitMakesNoConnection() {
    TestCaster caster;
    caster.setScript("/", TestCaster::sourceTable(records));
    QStringList first, second;
    QCOMPARE(fetch(caster, first, false), 0);
    QCOMPARE(fetch(caster, second, false), 0);
    QCOMPARE(second, first);
    // Both calls allow the cache, so only the first, which finds no table for this port, may
    // connect.
    QCOMPARE(caster.connectionCount(), 1);
  }

  // Two casters on one host are two tables.
  void cacheKeyedByHostAndPort() {
    TestCaster a, b;
    a.setScript("/", TestCaster::sourceTable("STR;FROM_A;\r\n"));
    b.setScript("/", TestCaster::sourceTable("STR;FROM_B;\r\n"));
    QStringList fromA, fromB;
    QCOMPARE(fetch(a, fromA, false), 0);
    QCOMPARE(fetch(b, fromB, false), 0);
    QVERIFY(fromA.join(QString()).contains(QLatin1String("FROM_A")));
    QVERIFY(fromB.join(QString()).contains(QLatin1String("FROM_B")));
    // A key made of the host alone would have answered the second fetch from the first caster's
    // table, with no connection here.
    QCOMPARE(b.connectionCount(), 1);
  }

  // The first call fills the cache, the second passes it by and stores the new table, and the
  // third reads that table back. Two connections in all prove that the third call stayed local.
  void alwaysReadReplaces() {
    TestCaster caster;
    caster.setScript("/", TestCaster::sourceTable("STR;OLD;\r\n"));
    QStringList lines;
    QCOMPARE(fetch(caster, lines, false), 0);
    caster.setScript("/", TestCaster::sourceTable("STR;NEW;\r\n"));
    QCOMPARE(fetch(caster, lines, true), 0);
    QStringList cached;
    QCOMPARE(fetch(caster, cached, false), 0);
    QCOMPARE(cached, lines);
    QVERIFY(cached.join(QString()).contains(QLatin1String("STR;NEW;")));
    QCOMPARE(caster.connectionCount(), 2);
  }

  // A failed or empty download leaves the table cached before.
  void failuresKeepTheCache() {
    auto caster = std::make_unique<TestCaster>();
    // Kept apart because the port is still asked for after the caster object is gone.
    const quint16 port = caster->port();
    caster->setScript("/", TestCaster::sourceTable(records));
    QStringList good;
    QCOMPARE(fetch(*caster, good, true), 0);

    // A connection closed without a byte counts as an answer: the call returns 0 with an empty
    // list, yet the stored table is not overwritten by it.
    caster->setScript("/", TestCaster::raw("", true));
    QStringList empty{QStringLiteral("stale")};
    QCOMPARE(fetch(*caster, empty, true), 0);
    QVERIFY(empty.isEmpty());
    QStringList cached;
    QCOMPARE(fetch(*caster, cached, false), 0);
    QCOMPARE(cached, good);

    caster.reset();  // nothing listens on the port any more
    QStringList unreachable{QStringLiteral("stale")};
    // No connection gives -1, and the caller's list is emptied all the same, so old lines can't
    // pass for a new table.
    QCOMPARE(zeqSourceTable::fetchSourceTable(TestCaster::host(), port, unreachable, true, zeqProxy()), -1);
    QVERIFY(unreachable.isEmpty());
    // With nobody listening, only the cache can give this answer.
    QCOMPARE(zeqSourceTable::fetchSourceTable(TestCaster::host(), port, cached, false, zeqProxy()), 0);
    QCOMPARE(cached, good);
  }

  void downloadBoundedInSize() {
    TestCaster caster;
    QByteArray flood = "SOURCETABLE 200 OK\r\n";
    // 4 + 1020 + 2 = 1026 bytes a record, far below the line bound, so that only the size of the
    // whole table can end this download.
    const QByteArray record = "STR;" + QByteArray(1020, 'f') + "\r\n";
    while (flood.size() < 17 * 1024 * 1024) flood += record;
    // The connection stays open after the last byte, so the end has to come from the bound and not
    // from the caster.
    caster.setScript("/", TestCaster::raw(flood, false));
    const zeqSourceTable::Download table = zeqSourceTable::download(TestCaster::host(), caster.port(), true, zeqProxy());
    QCOMPARE(table.end, zeqSourceTable::SizeBound);
    QCOMPARE(table.bound, qint64(16 * 1024 * 1024));
    qint64 total = 0;
    for (const QString& line : table.lines) total += line.size();
    QVERIFY(total <= 16 * 1024 * 1024);
    // The lower limit shows that the lines read before the bound are handed over and not thrown
    // away.
    QVERIFY(total > 15 * 1024 * 1024);
  }

  // Which end each answer comes to, with the lines read up to there; the
  // bounds as given (small here, to be reached quickly).
  void ends_data() {
    QTest::addColumn<TestCaster::Script>("script");
    QTest::addColumn<int>("end");
    QTest::addColumn<qint64>("bound");
    QTest::addColumn<QStringList>("expected");
    const QByteArray start = "SOURCETABLE 200 OK\r\n" + records;
    // ENDSOURCETABLE ends the download although the caster keeps the connection open. A bound of 0
    // goes with the ends that no bound caused.
    QTest::newRow("whole table") << TestCaster::raw(start + "ENDSOURCETABLE\r\n", false)
                                 << int(zeqSourceTable::TableEnd) << qint64(0)
                                 << linesOf(start + "ENDSOURCETABLE\r\n");
    QTest::newRow("no table") << TestCaster::unauthorized() << int(zeqSourceTable::TableEnd) << qint64(0)
                              << linesOf("HTTP/1.0 401 Unauthorized\r\n");
    QTest::newRow("caster closes") << TestCaster::raw(start + "STR;cut", true)
                                   << int(zeqSourceTable::CasterStopped) << qint64(0) << linesOf(start);
    // The start is 200 bytes long, and the 3000 that follow pass the 2000 allowed for the table.
    // The line that goes over is left out whole.
    QTest::newRow("size bound") << TestCaster::raw(start + QByteArray(3000, 'x') + "\r\n", false)
                                << int(zeqSourceTable::SizeBound) << qint64(2000) << linesOf(start);
    // The table start is sent first and the slow bytes after it. They contain no line end, so none
    // of them shows up in the expected lines.
    TestCaster::Script trickling = TestCaster::trickle("STR;" + QByteArray(200, 'x'), 10);
    trickling.steps.prepend(TestCaster::Step{start, 0});
    // The time bound is reported in seconds: wholeMs of 1000 comes back as 1.
    QTest::newRow("time bound") << trickling << int(zeqSourceTable::TimeBound) << qint64(1)
                                << linesOf(start);
    // 1100 * 1024 = 1126400 bytes without a line end exceed the 1048576 of the line bound. They
    // exceed the 2000 bytes for the table as well, but an unfinished line has to be reported as
    // LineBound.
    QTest::newRow("line bound") << TestCaster::raw(start + QByteArray(1100 * 1024, 'x'), false)
                                << int(zeqSourceTable::LineBound) << qint64(1024 * 1024) << linesOf(start);
  }
  void ends() {
    QFETCH(TestCaster::Script, script);
    QFETCH(int, end);
    QFETCH(qint64, bound);
    QFETCH(QStringList, expected);
    TestCaster caster;
    caster.setScript("/", script);
    // Only the size and time bounds are made small; the line bound keeps its default, which the
    // last row relies on.
    zeqSourceTable::Bounds bounds;
    bounds.tableBytes = 2000;
    bounds.wholeMs = 1000;
    const zeqSourceTable::Download table =
        zeqSourceTable::download(TestCaster::host(), caster.port(), true, zeqProxy(), bounds);
    QCOMPARE(int(table.end), end);
    QCOMPARE(table.bound, bound);
    QCOMPARE(table.lines, expected);
  }

  // Names in UTF-8 as they were meant; a line that is no valid UTF-8 is
  // Latin-1. The stream look-ups find them by the decoded name.
  void foreignCharacters() {
    const QByteArray utf8 = "STR;Z\xc3\xbcrich0;Z\xc3\xbcrich;RTCM 3;1004;2;GPS;R\xc3\xa9seau;CHE;47;8;0;0;rx;none;B;N;0;\r\n";
    // The byte e8 followed by a plain letter is not valid UTF-8, so this line falls back to
    // Latin-1. The choice is made per line, since the table mixes both encodings.
    const QByteArray latin1 = "STR;Gen\xe8ve0;Gen\xe8ve;RTCM 3;1004;2;GPS;NETX;CHE;46;6;0;0;rx;none;B;N;0;\r\n";
    const QByteArray net = "NET;R\xc3\xa9seau;Op;B;N;http://info;http://skl.example/;http://reg/;none\r\n";
    TestCaster caster;
    caster.setScript("/", TestCaster::sourceTable(utf8 + latin1 + net));
    QStringList lines;
    QCOMPARE(fetch(caster, lines, true), 0);
    const QString zurich = QString::fromUtf8("Z\xc3\xbcrich0");
    const QString geneva = QString::fromUtf8("Gen\xc3\xa8ve0");
    // Fields count from 0: 1 is the mountpoint and 2 the place name.
    QCOMPARE(zeqSourceTable::streamField(lines, zurich, 2), QString::fromUtf8("Z\xc3\xbcrich"));
    QCOMPARE(zeqSourceTable::streamField(lines, geneva, 2), QString::fromUtf8("Gen\xc3\xa8ve"));
    // The look-up goes from the stream's network name to the NET record of that name, so both have
    // to be decoded alike.
    QCOMPARE(zeqSourceTable::skeletonDirectory(lines, zurich), QStringLiteral("http://skl.example/"));
  }

  // A download from a silent caster holds neither the cache nor another
  // caster's download.
  void slowCasterBlocksNobody() {
    TestCaster silent, quick;
    silent.setScript("/", TestCaster::silence());
    quick.setScript("/", TestCaster::sourceTable(records));
    const quint16 silentPort = silent.port();
    std::unique_ptr<QThread> slow(QThread::create([silentPort] {
      QStringList lines;
      zeqSourceTable::fetchSourceTable(TestCaster::host(), silentPort, lines, true, zeqProxy());
    }));
    slow->start();
    // The quick fetch must not begin before the slow download is under way, or the test would
    // prove nothing.
    QVERIFY(silent.waitForConnections(1));
    QVERIFY(silent.request(0).startsWith("GET / HTTP/1.0"));
    QStringList lines;
    QCOMPARE(fetch(quick, lines, true), 0);
    QVERIFY(!lines.isEmpty());
    // Still running after the quick fetch has returned: the two downloads did overlap.
    QVERIFY(slow->isRunning());
    // The silent caster never ends the download by itself, so the thread is asked to stop and
    // waited for while the caster still exists.
    zeqWait::requestStop(slow.get());
    QVERIFY(slow->wait(5000));
  }

  void skeletonDirectory_data() {
    QTest::addColumn<QStringList>("table");
    QTest::addColumn<QString>("mountpoint");
    QTest::addColumn<QString>("directory");
    QFile f(QStringLiteral(ZEQ_DATA_DIR "/ntrip/sourcetable-2017.txt"));
    QStringList recorded;
    if (f.open(QIODevice::ReadOnly)) {
      // Trimming takes off the carriage return that splitting at the newline leaves behind.
      for (const QByteArray& l : f.readAll().split('\n')) recorded << QString::fromLatin1(l.trimmed());
    }
    if (!recorded.isEmpty())
      QTest::newRow("recorded table") << recorded << "VRS_3_2G" << "www.sapos-ntrip.de:2101";
    // NETA has a directory with blanks around it, NETB has the word none in its place, and
    // STR;SHORT stops before the network field. The last two must give an empty string.
    const QStringList table = {
        "STR;ABCD0;Somewhere;RTCM 3;;2;GPS;NETA;DEU;0;0;0;0;x;none;B;N;0;",
        "STR;NONE0;Elsewhere;RTCM 3;;2;GPS;NETB;DEU;0;0;0;0;x;none;B;N;0;",
        "STR;SHORT",
        "NET;NETA;Agency;B;N;http://www.agency.test;  http://skl.agency.test/skl  ;x;",
        "NET;NETB;Agency;B;N;http://www.agency.test;none;x;",
    };
    QTest::newRow("network directory, trimmed") << table << "ABCD0" << "http://skl.agency.test/skl";
    QTest::newRow("none") << table << "NONE0" << "";
    QTest::newRow("mountpoint compared exactly") << table << "abcd0" << "";
    QTest::newRow("record without network") << table << "SHORT" << "";
  }

  void skeletonDirectory() {
    QFETCH(QStringList, table);
    QFETCH(QString, mountpoint);
    QFETCH(QString, directory);
    QCOMPARE(zeqSourceTable::skeletonDirectory(table, mountpoint), directory);
  }

};

ZEQ_TEST_MAIN(TestSourceTable)
#include "test_sourceTable.moc"
