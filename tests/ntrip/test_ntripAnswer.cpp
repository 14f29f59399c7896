// The start-up step of a stream against scripted caster answers: accepted
// streams, refused accounts with the registration address, wrong and
// oversized answers, silence, and the decoder choice.
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include "decoders/raw/zeqZeroDecoder.h"
#include "support/GetThreadProbe.h"
#include "support/TestCaster.h"
#include "support/ZeqTestMain.h"

// Calls initRun() directly on the test's own thread against a TestCaster that plays a fixed answer
// for a path, and checks the returned result, the emitted messages and whether a decoder exists.
// Ready means that data can follow, Retry that a later attempt may work, GiveUp that none would.
// After a refused account the object asks the caster a second time, for its source table, so those
// tests script two paths. The spy has to be attached before initRun(), as the messages are emitted
// during the call. The declaration below lets a script be a column of test data.
Q_DECLARE_METATYPE(TestCaster::Script)

namespace {
// The lookup goes from the STR record of the mountpoint to the network in its eighth field, then
// to the NET record of that name, whose eighth field is the registration address. OTHER0 and
// WRONGNET come first, so taking the first record of a kind gives wrong.example.
const QByteArray tableRecords =
    "STR;OTHER0;Elsewhere;RTCM 3;1004;2;GPS;WRONGNET;DEU;50;8;0;0;rx;none;B;N;0;\r\n"
    "STR;ABCD0;Town;RTCM 3;1004;2;GPS;NETX;DEU;50;8;0;0;rx;none;B;N;0;\r\n"
    "NET;WRONGNET;Op;B;N;http://info;http://skl/;http://wrong.example/;none\r\n"
    "NET;NETX;Operator;B;N;http://info;http://skl/;http://register.example/;none\r\n";

const QByteArray unauthorizedLine = "HTTP/1.0 401 Unauthorized";
// The blanks on both sides belong to the expected text, since messages are compared whole.
const QByteArray adjust = "          Adjust User-ID and Password Register, see          ";

QStringList messages(const QSignalSpy& spy) {
  QStringList out;
  for (const QList<QVariant>& args : spy) out << QString::fromLatin1(args.at(0).toByteArray());
  return out;
}

// Builds a status line, the given number of header lines, the blank line and then the ICY answer.
// With 99 the header has 100 lines, as the status line counts too.
TestCaster::Script headerLines(int count) {
  QByteArray bytes = "HTTP/1.0 200 OK\r\n";
  for (int i = 0; i < count; ++i) bytes += "X-Line-" + QByteArray::number(i) + ": v\r\n";
  return TestCaster::raw(bytes + "\r\nICY 200 OK\r\n", false);
}
}  // namespace

class TestNtripAnswer : public QObject {
  Q_OBJECT
  QTemporaryDir rinexDir;

 private slots:
  void initTestCase() {
    // The ZERO decoder writes its raw file under rnxPath. A temporary directory keeps those files
    // together and removes them with the test object.
    QSettings().setValue(QStringLiteral("rnxPath"), rinexDir.path());
  }
  // One test stores a stream list; left in place, it would be read by the tests that follow.
  void cleanup() { QSettings().remove(QStringLiteral("mountPoints")); }

  void answers_data() {
    QTest::addColumn<TestCaster::Script>("mountScript");
    QTest::addColumn<TestCaster::Script>("tableScript");
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<zeqGetThread::InitResult>("result");
    QTest::addColumn<QStringList>("expected");

    const TestCaster::Script table = TestCaster::sourceTable(tableRecords);
    const QString getData = QStringLiteral("Get Data: ABCD0 in original format");
    QTest::newRow("ICY 200 OK") << TestCaster::icy("bytes") << table << QByteArray("ZERO") << zeqGetThread::Ready
                                << QStringList{getData};
    QTest::newRow("HTTP header before ICY")
        << TestCaster::httpHeaderThenIcy("bytes") << table << QByteArray("ZERO") << zeqGetThread::Ready
        << QStringList{getData};
    // The message quotes the first record of the table. The expected text is cut at the first line
    // feed, and trimmed() takes off the carriage return.
    QTest::newRow("source table for a mountpoint not served")
        << table << table << QByteArray("ZERO") << zeqGetThread::Retry
        << QStringList{QStringLiteral("ABCD0: Wrong Caster Response: ") +
                       QString::fromLatin1(tableRecords.left(tableRecords.indexOf('\n')).trimmed())};
    QTest::newRow("Unauthorized with registration address")
        << TestCaster::unauthorized() << table << QByteArray("ZERO") << zeqGetThread::GiveUp
        << QStringList{QString::fromLatin1("ABCD0: Caster Response: " + unauthorizedLine + adjust +
                                           "http://register.example/")};
    // Without a matching record the message ends after "see" and its blanks. The result stays
    // GiveUp, because the refusal decides it and not the lookup.
    QTest::newRow("Unauthorized, no matching records")
        << TestCaster::unauthorized() << TestCaster::sourceTable("STR;XYZ0;;;;;;N;\r\n")
        << QByteArray("ZERO") << zeqGetThread::GiveUp
        << QStringList{QString::fromLatin1("ABCD0: Caster Response: " + unauthorizedLine + adjust)};
    QTest::newRow("Unauthorized, no source table either")
        << TestCaster::unauthorized() << TestCaster::raw("", true) << QByteArray("ZERO") << zeqGetThread::GiveUp
        << QStringList{QString::fromLatin1("ABCD0: Caster Response: " + unauthorizedLine + adjust)};
    QTest::newRow("silence") << TestCaster::silence() << table << QByteArray("ZERO") << zeqGetThread::Retry
                             << QStringList{QStringLiteral("ABCD0: Response Timeout")};
    // Bytes without a line end are no answer, so this ends in the same timeout message as silence.
    QTest::newRow("trickle without line end")
        << TestCaster::trickle(QByteArray(200, 'I'), 10) << table << QByteArray("ZERO") << zeqGetThread::Retry
        << QStringList{QStringLiteral("ABCD0: Response Timeout")};
    // The half line "ICY 200" is not judged when the connection closes; it is reported as a
    // timeout, not as a wrong answer.
    QTest::newRow("answer closed without line end")
        << TestCaster::raw("ICY 200", true) << table << QByteArray("ZERO") << zeqGetThread::Retry
        << QStringList{QStringLiteral("ABCD0: Response Timeout")};
    // The header never reaches its blank line, so the last full line received is quoted as the
    // wrong response.
    QTest::newRow("header that stops before its end")
        << TestCaster::raw("HTTP/1.0 200 OK\r\nServer: x\r\n", false) << table << QByteArray("ZERO")
        << zeqGetThread::Retry << QStringList{QStringLiteral("ABCD0: Wrong Caster Response: Server: x")};
    QTest::newRow("100 header lines pass") << headerLines(99) << table << QByteArray("ZERO") << zeqGetThread::Ready
                                           << QStringList{getData};
    // The caster accepts the stream, but format names are matched with their case. Asking again
    // cannot change that, hence GiveUp and no "Get Data" line.
    QTest::newRow("lower-case format names no decoder")
        << TestCaster::icy() << table << QByteArray("rtcm_3") << zeqGetThread::GiveUp
        << QStringList{QStringLiteral("ABCD0: Unknown data format rtcm_3")};
  }

  void answers() {
    QFETCH(TestCaster::Script, mountScript);
    QFETCH(TestCaster::Script, tableScript);
    QFETCH(QByteArray, format);
    QFETCH(zeqGetThread::InitResult, result);
    QFETCH(QStringList, expected);
    TestCaster caster;
    caster.setScript("/ABCD0", mountScript);
    caster.setScript("/", tableScript);
    GetThreadProbe thread(caster.streamUrl(QStringLiteral("ABCD0")), format, "", "", "no", 0);
    // In milliseconds. It is short because the silent rows wait for the whole of it.
    thread.setTimeOut(600);
    QSignalSpy spy(&thread, &zeqGetThread::newMessage);
    QCOMPARE(thread.initRun(), result);
    QCOMPARE(messages(spy), expected);
    // A decoder exists exactly when the result is Ready; the refused and timed-out rows must not
    // leave one behind.
    QCOMPARE(thread.streamDecoder() != nullptr, result == zeqGetThread::Ready);
  }

  // Answers that would hold a stream or its memory are refused as wrong.
  void oversizedAnswers_data() {
    QTest::addColumn<TestCaster::Script>("script");
    // The limit is 8192 bytes and 9000 exceeds it. The line end never comes, so the length alone
    // has to stop the reading.
    QTest::newRow("answer line over 8 KiB, no end") << TestCaster::raw(QByteArray(9000, 'x'), false);
    // This line starts like a good answer, so a check of its beginning alone would accept the
    // stream.
    QTest::newRow("answer line over 8 KiB with end")
        << TestCaster::raw("ICY 200 OK" + QByteArray(9000, ' ') + "\r\n", false);
    QTest::newRow("header line over 8 KiB")
        << TestCaster::raw("HTTP/1.0 200 OK\r\nX: " + QByteArray(9000, 'h') + "\r\n\r\nICY 200 OK\r\n",
                           false);
    QTest::newRow("more than 100 header lines") << headerLines(150);
  }

  void oversizedAnswers() {
    QFETCH(TestCaster::Script, script);
    TestCaster caster;
    caster.setDefaultScript(script);
    GetThreadProbe thread(caster.streamUrl(QStringLiteral("ABCD0")), "ZERO", "", "", "no", 0);
    // Well above what the local answers need, so that the size limit ends the wait. A timeout
    // would give another message and fail the check of its beginning below.
    thread.setTimeOut(5000);
    QSignalSpy spy(&thread, &zeqGetThread::newMessage);
    QCOMPARE(thread.initRun(), zeqGetThread::Retry);
    QCOMPARE(spy.size(), 1);
    const QString message = messages(spy).first();
    QVERIFY(message.startsWith(QStringLiteral("ABCD0: Wrong Caster Response: ")));
    // The quoted line is shortened: 9000 bytes from a caster must not land in the log.
    QVERIFY(message.size() < 1024);
  }

  void refusedPortGivesRetryWithoutMessage() {
    QUrl url = QUrl(QStringLiteral("//127.0.0.1/ABCD0"));
    url.setPort(TestCaster::refusedPort());
    GetThreadProbe thread(url, "ZERO", "", "", "no", 0);
    QSignalSpy spy(&thread, &zeqGetThread::newMessage);
    QCOMPARE(thread.initRun(), zeqGetThread::Retry);
    // A failed connection is not announced through newMessage; only the result tells the caller.
    QCOMPARE(spy.size(), 0);
  }

  // Bytes after the answer line are the first stream data; the decoder and
  // its line come once per thread object.
  void dataAfterAnswerAndOneDecoder() {
    TestCaster caster;
    // The length is given because the data starts with a zero byte, where a plain C string would
    // end. The 9 bytes are four escaped ones, "rest" and the literal's closing zero.
    caster.setDefaultScript(TestCaster::httpHeaderThenIcy(QByteArray("\x00\xd3\x00\x13rest", 9)));
    GetThreadProbe thread(caster.streamUrl(QStringLiteral("ABCD0")), "ZERO", "", "", "no", 0);
    QSignalSpy spy(&thread, &zeqGetThread::newMessage);
    QCOMPARE(thread.initRun(), zeqGetThread::Ready);
    GPSDecoder* first = thread.streamDecoder();
    QTcpSocket* socket = thread.connection();
    QByteArray rest = socket->readAll();
    // The data may arrive in pieces after the answer line, so reading goes on for up to 50 waits
    // of 100 ms.
    for (int i = 0; i < 50 && rest.size() < 9; ++i) {
      socket->waitForReadyRead(100);
      rest += socket->readAll();
    }
    QCOMPARE(rest, QByteArray("\x00\xd3\x00\x13rest", 9));

    // A second run on the same object opens a new connection but must keep the decoder, and with
    // it what that has already taken in.
    QCOMPARE(thread.initRun(), zeqGetThread::Ready);
    QVERIFY(caster.waitForConnections(2));
    QCOMPARE(thread.streamDecoder(), first);
    // Still one message after two runs, so a reconnect does not repeat the "Get Data" line.
    QCOMPARE(spy.size(), 1);
  }

  // A mountpoint name from the network cannot steer where its raw file goes.
  void mountpointStaysInsideTheRinexDirectory() {
    TestCaster caster;
    caster.setDefaultScript(TestCaster::icy());
    QUrl url = caster.streamUrl(QString());
    // The slashes are given as %2F so that they stay inside one path segment and QUrl does not
    // take them as separators.
    url.setPath(QStringLiteral("/..%2F..%2Fescape"), QUrl::TolerantMode);
    GetThreadProbe thread(url, "ZERO", "", "", "no", 0);
    // The identifier does hold decoded slashes, which makes the file name check below meaningful.
    QVERIFY(thread.staID().contains('/'));
    QCOMPARE(thread.initRun(), zeqGetThread::Ready);
    auto* decoder = dynamic_cast<zeqZeroDecoder*>(thread.streamDecoder());
    QVERIFY(decoder);
    std::vector<std::string> errors;
    // One byte is decoded so that the decoder has written something before its file is looked for.
    decoder->decode("x", 1, errors);
    const QFileInfo file(decoder->currentFileName());
    QVERIFY(file.exists());
    QCOMPARE(file.absoluteDir(), QDir(rinexDir.path()));
    // The request carries the path still encoded, while the identifier is decoded.
    QVERIFY(caster.request(0).startsWith("GET /..%2F..%2Fescape HTTP/1.0\r\n"));
  }

  // A numbered duplicate logs with its own identifier but is looked up in
  // the source table under the mountpoint's.
  void duplicateLooksUpBaseIdentifier() {
    TestCaster caster;
    caster.setScript("/ABCD0", TestCaster::unauthorized());
    caster.setScript("/", TestCaster::sourceTable(tableRecords));
    const QUrl url = caster.streamUrl(QStringLiteral("ABCD0"), QStringLiteral("u"), QStringLiteral("p"));
    const QString entry = url.toString() + QStringLiteral(" ZERO 0 0 no");
    // The same entry twice: the second one is the numbered duplicate that the last constructor
    // argument, 1, stands for.
    QSettings().setValue(QStringLiteral("mountPoints"), QStringList{entry, entry});
    GetThreadProbe thread(url, "ZERO", "", "", "no", 1);
    // The number replaces the last character of the mountpoint, so ABCD0 becomes ABCD1.
    QCOMPARE(thread.staID(), QByteArray("ABCD1"));
    QSignalSpy spy(&thread, &zeqGetThread::newMessage);
    QCOMPARE(thread.initRun(), zeqGetThread::GiveUp);
    // The table has no ABCD1, so the address can only have been found under ABCD0, although the
    // message names ABCD1.
    QCOMPARE(messages(spy), QStringList{QString::fromLatin1(
                                "ABCD1: Caster Response: " + unauthorizedLine + adjust +
                                "http://register.example/")});
    // The account never reaches the source-table request.
    QVERIFY(!caster.request(1).contains("Authorization"));
    // Request 0 asked for the stream and was refused; request 1 is the source-table request that
    // follows on its own connection.
    QVERIFY(caster.request(1).startsWith("GET / HTTP/1.0\r\n"));
  }
};

ZEQ_TEST_MAIN(TestNtripAnswer)
#include "test_ntripAnswer.moc"
