// The bytes of the NTRIP request: request line in origin or absolute form,
// account, GGA sentence, and what reaches the caster (or proxy) on the wire.
#include <QRegularExpression>
#include <QSettings>
#include <QTcpSocket>
#include <QtTest>
#include <memory>

#include "app/zeqSettingsStore.h"
#include "support/TestCaster.h"
#include "support/ZeqTestMain.h"
#include "ntrip/zeqNtripRequest.h"

namespace {
// Checks NTRIP requests at two levels. request() and ggaSentence() are called with fixed positions
// and times and compared with literal bytes, while openConnection() talks to a TestCaster that
// records what arrives, or fails and explains itself in a notes string. The function below builds
// the expected header, so a row states only its request line, host and encoded account. Proxy
// settings travel through QSettings and must be stored before zeqSettingsStore::read() is called.
// They are removed after each test, since they would send the next direct request to a proxy.
QByteArray header(const QByteArray& requestLine, const QByteArray& host,
                  const QByteArray& authorization = QByteArray()) {
  QByteArray h = requestLine + "\r\nUser-Agent: NTRIP ZEQ/1.6\r\nHost: " + host + "\r\n";
  if (!authorization.isEmpty()) h += "Authorization: Basic " + authorization + "\r\n";
  return h + "\r\n";
}

QUrl streamListUrl(const char* text) { return QUrl(QString::fromLatin1(text)); }

void clearProxy() {
  QSettings settings;
  settings.remove(QStringLiteral("proxyHost"));
  settings.remove(QStringLiteral("proxyPort"));
}
}  // namespace

class TestNtripRequest : public QObject {
  Q_OBJECT
 private slots:
  // Runs after each data row too, so a direct row can follow a proxy row.
  void cleanup() { clearProxy(); }

  void requestBytes_data() {
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<QByteArray>("nmea");
    QTest::addColumn<bool>("viaProxy");
    QTest::addColumn<QByteArray>("expected");

    // Worked from -33.865 and 341.825 at 07:08:09. 0.865 * 60 = 51.9 gives 3351.9000 S; 341.825 -
    // 360 = -18.175 and 0.175 * 60 = 10.5 give 01810.5000 W.
    const QByteArray gga = "$GPGGA,070809,3351.9000,S,01810.5000,W,1,05,1.00,+00100,M,10.000,M,,*4a\r\n";
    QTest::newRow("origin form to the caster")
        << streamListUrl("//caster.example:2101/ABCD0") << QByteArray("no") << false
        << header("GET /ABCD0 HTTP/1.0", "caster.example");
    // A proxy needs the full URL to know where to connect. The port is in that URL but not in the
    // Host line, in both forms.
    QTest::newRow("absolute form through a proxy")
        << streamListUrl("//caster.example:2101/ABCD0") << QByteArray("no") << true
        << header("GET http://caster.example:2101/ABCD0 HTTP/1.0", "caster.example");
    QTest::newRow("account")
        << streamListUrl("//user:pass@caster.example:2101/ABCD0") << QByteArray() << false
        << header("GET /ABCD0 HTTP/1.0", "caster.example", "dXNlcjpwYXNz");
    QTest::newRow("account through a proxy stays out of the URL")
        << streamListUrl("//user:pass@caster.example:2101/ABCD0") << QByteArray() << true
        << header("GET http://caster.example:2101/ABCD0 HTTP/1.0", "caster.example",
                  "dXNlcjpwYXNz");
    // Basic authorization encodes user and password joined by a colon. The colon stays when the
    // password is empty, so "user:" is encoded here.
    QTest::newRow("user with empty password")
        << streamListUrl("//user@caster.example:2101/ABCD0") << QByteArray() << false
        << header("GET /ABCD0 HTTP/1.0", "caster.example", "dXNlcjo=");
    // Percent escapes in the account are resolved before the Base64 step: the caster compares with
    // "my user:pw", not with "my%20user:pw".
    QTest::newRow("percent-encoded blank in the user name")
        << streamListUrl("//my%20user:pw@caster.example:2101/ABCD0") << QByteArray() << false
        << header("GET /ABCD0 HTTP/1.0", "caster.example", "bXkgdXNlcjpwdw==");
    // The first colon ends the user name, so the decoded colon in the password stays part of the
    // password.
    QTest::newRow("percent-encoded colon in the password")
        << streamListUrl("//u:a%3Ab@caster.example:2101/M") << QByteArray() << false
        << header("GET /M HTTP/1.0", "caster.example", "dTphOmI=");
    // The URL has no path, but a request line in origin form needs one, so "/" is sent.
    QTest::newRow("source table to the caster")
        << streamListUrl("//caster.example:2101") << QByteArray() << false
        << header("GET / HTTP/1.0", "caster.example");
    // The absolute form is the URL as it stands, with no slash added after the port.
    QTest::newRow("source table through a proxy")
        << streamListUrl("//caster.example:2101") << QByteArray() << true
        << header("GET http://caster.example:2101 HTTP/1.0", "caster.example");
    // The mountpoint is sent in its encoded form. Decoded, the CR LF would end the request line
    // and the rest would be read as a header line.
    QTest::newRow("CR LF in the mountpoint adds no line")
        << streamListUrl("//caster.example:2101/AB%0D%0AX-Injected:%201") << QByteArray() << false
        << header("GET /AB%0D%0AX-Injected:%201 HTTP/1.0", "caster.example");
    // A decoded blank would end the request target early, and a decoded "?" would start a query,
    // so both stay encoded.
    QTest::newRow("blank and query sign in the mountpoint")
        << QUrl(QStringLiteral("//caster.example:2101/MY%20MOUNT%3Fx")) << QByteArray() << false
        << header("GET /MY%20MOUNT%3Fx HTTP/1.0", "caster.example");
    // The brackets stay in the URL and in the Host line; without them the port could not be told
    // from the address.
    QTest::newRow("IPv6 caster through a proxy")
        << QUrl(QStringLiteral("//[::1]:2101/M")) << QByteArray() << true
        << header("GET http://[::1]:2101/M HTTP/1.0", "[::1]");
    // The sentence comes after the blank line that ends the header, as the body of the request.
    QTest::newRow("GGA sentence after the header")
        << streamListUrl("//caster.example:2101/ABCD0") << QByteArray("yes") << false
        << header("GET /ABCD0 HTTP/1.0", "caster.example") + gga;
    QTest::newRow("nmea Yes is not yes")
        << streamListUrl("//caster.example:2101/ABCD0") << QByteArray("Yes") << false
        << header("GET /ABCD0 HTTP/1.0", "caster.example");
    QTest::newRow("one-character mountpoint has no GGA")
        << streamListUrl("//caster.example:2101/A") << QByteArray("yes") << false
        << header("GET /A HTTP/1.0", "caster.example");
    QTest::newRow("skeleton file has no GGA")
        << streamListUrl("//caster.example:80/skl/ABCD.skl") << QByteArray("yes") << false
        << header("GET /skl/ABCD.skl HTTP/1.0", "caster.example");
  }

  void requestBytes() {
    QFETCH(QUrl, url);
    QFETCH(QByteArray, nmea);
    QFETCH(bool, viaProxy);
    QFETCH(QByteArray, expected);
    // Position and time are passed for each row, but they show only where a GGA sentence is
    // expected. The fixed time makes that sentence the same in each run.
    QCOMPARE(zeqNtripRequest::request(url, "-33.865", "341.825", nmea, viaProxy, QTime(7, 8, 9)),
             expected);
  }

  void ggaFields_data() {
    QTest::addColumn<QByteArray>("latitude");
    QTest::addColumn<QByteArray>("longitude");
    QTest::addColumn<QByteArray>("fields");
    QTest::newRow("example") << QByteArray("-33.865") << QByteArray("341.825")
                             << QByteArray("3351.9000,S,01810.5000,W");
    // Longitudes are brought into the range of half a circle: 350 - 360 = -10, which is written as
    // 10 degrees west, the same as the next row.
    QTest::newRow("lon 350") << QByteArray("0") << QByteArray("350") << QByteArray("0000.0000,N,01000.0000,W");
    QTest::newRow("lon -10") << QByteArray("0") << QByteArray("-10") << QByteArray("0000.0000,N,01000.0000,W");
    // Wraps the other way: -190 + 360 = 170 degrees east.
    QTest::newRow("lon -190") << QByteArray("0") << QByteArray("-190") << QByteArray("0000.0000,N,17000.0000,E");
    // The limit itself stays east; 180 is not turned into -180.
    QTest::newRow("lon 180") << QByteArray("0") << QByteArray("180") << QByteArray("0000.0000,N,18000.0000,E");
    // 0.999999999 * 60 = 59.99999994 minutes, which four decimals round to 60.0000. That has to
    // become a full degree, 4800.0000, and not 4760.0000.
    QTest::newRow("minutes rounding to 60 carry (lat)")
        << QByteArray("47.999999999") << QByteArray("8.5") << QByteArray("4800.0000,N,00830.0000,E");
    // The carry works on the size of the value, so -8.999999999 becomes 9 degrees west. The
    // latitude has no carry: 0.25 * 60 = 15 minutes.
    QTest::newRow("minutes rounding to 60 carry (lon)")
        << QByteArray("1.25") << QByteArray("-8.999999999") << QByteArray("0115.0000,N,00900.0000,W");
    // Text that is no number, or is empty, counts as 0, and 0 is written as north and east.
    QTest::newRow("no number reads as 0") << QByteArray("abc") << QByteArray("")
                                          << QByteArray("0000.0000,N,00000.0000,E");
    // The first value is finite but no angle, the second overflows a double. Both must be caught
    // before degrees are split off and printed in a fixed width.
    QTest::newRow("beyond any angle reads as 0")
        << QByteArray("2.3e40") << QByteArray("1e999") << QByteArray("0000.0000,N,00000.0000,E");
    // Reading stops at the first character that does not fit, and leading blanks are skipped. In "
    // 7.75 E" the blank ends the number, so the E is not taken as an exponent.
    QTest::newRow("leading number only") << QByteArray("12.5deg") << QByteArray(" 7.75 E")
                                         << QByteArray("1230.0000,N,00745.0000,E");
    // As C's atof reads them, not as a library parser might take them.
    QTest::newRow("plus sign, bare fraction") << QByteArray("+.5") << QByteArray("\t+1e1x")
                                              << QByteArray("0030.0000,N,01000.0000,E");
    // A second sign leaves no number at all, so the latitude is 0. An exponent without digits is
    // ignored and "2e+" reads as 2.
    QTest::newRow("two signs, exponent without digits") << QByteArray("+-8") << QByteArray("2e+")
                                                        << QByteArray("0000.0000,N,00200.0000,E");
    // Here the reading departs from atof, which accepts both words. Neither can be split into
    // degrees and minutes.
    QTest::newRow("inf and nan read as 0") << QByteArray("inf") << QByteArray("-nan")
                                           << QByteArray("0000.0000,N,00000.0000,E");
  }

  void ggaFields() {
    QFETCH(QByteArray, latitude);
    QFETCH(QByteArray, longitude);
    QFETCH(QByteArray, fields);
    const QByteArray line = zeqNtripRequest::ggaSentence(latitude, longitude, QTime(23, 59, 1));
    // Compares everything up to the star, so the row need not know its checksum; that has a test
    // of its own.
    QVERIFY2(line.startsWith("$GPGGA,235901," + fields + ",1,05,1.00,+00100,M,10.000,M,,*"),
             line.constData());
    QVERIFY(line.endsWith("\r\n"));
  }

  void ggaChecksum() {
    // The checksum covers the body between "$" and "*", two lower-case digits.
    const QByteArray line = zeqNtripRequest::ggaSentence("52.5", "13.4", QTime(12, 0, 0));
    const int star = line.indexOf('*');
    unsigned char sum = 0;
    // Starts at 1 to leave out the "$" and stops before the star.
    for (int i = 1; i < star; ++i) sum ^= static_cast<unsigned char>(line.at(i));
    // Pads to two digits, so a sum of 7 would be expected as "07".
    QCOMPARE(line.mid(star + 1, 2), QByteArray::number(sum, 16).rightJustified(2, '0'));
  }

  // What the caster itself, or a proxy, receives.
  void onTheWire_data() {
    QTest::addColumn<bool>("viaProxy");
    QTest::addColumn<bool>("account");
    QTest::newRow("direct") << false << false;
    QTest::newRow("direct with account") << false << true;
    QTest::newRow("proxy") << true << false;
    QTest::newRow("proxy with account") << true << true;
  }

  void onTheWire() {
    QFETCH(bool, viaProxy);
    QFETCH(bool, account);
    TestCaster caster;
    // A default script is used because the request line of a proxied request holds a full URL and
    // not just the mountpoint.
    caster.setDefaultScript(TestCaster::icy("data"));
    QUrl url = caster.streamUrl(QStringLiteral("ABCD0"), account ? QStringLiteral("user") : QString(),
                                account ? QStringLiteral("pass") : QString());
    if (viaProxy) {
      // The caster plays the proxy; the stream URL names a host that does
      // not resolve, so only the proxy can have been reached.
      QSettings settings;
      settings.setValue(QStringLiteral("proxyHost"), TestCaster::host());
      settings.setValue(QStringLiteral("proxyPort"), caster.port());
      url.setHost(QStringLiteral("caster.invalid"));
      url.setPort(2101);
    }
    // Collects the reason of a failure. It must still be empty after a successful connection.
    QString notes;
    // The settings are read here, after the proxy was stored above. The socket is owned by this
    // function and has to stay alive until the caster has received the request.
    const std::unique_ptr<QTcpSocket> socket = zeqNtripRequest::openConnection(
        url, "47.1", "8.2", "yes", zeqSettingsStore::read()->proxy, 5000, notes);
    QVERIFY2(socket, qPrintable(notes));
    QVERIFY(notes.isEmpty());
    QVERIFY(caster.waitForBytes(0, "*"));
    // Bytes reach the caster in pieces, so the request is taken only after the star that closes
    // the sentence body has arrived.
    QVERIFY(caster.waitForBytes(0, "M,,*"));
    const QByteArray received = caster.request(0);

    const QByteArray line = viaProxy ? "GET http://caster.invalid:2101/ABCD0 HTTP/1.0\r\n"
                                     : "GET /ABCD0 HTTP/1.0\r\n";
    QVERIFY2(received.startsWith(line), received.constData());
    QVERIFY(received.contains(viaProxy ? "\r\nHost: caster.invalid\r\n" : "\r\nHost: 127.0.0.1\r\n"));
    QCOMPARE(received.contains("Authorization: Basic dXNlcjpwYXNz\r\n"), account);
    // The password must not appear in plain text, which would happen if the absolute URL for the
    // proxy kept the account.
    QCOMPARE(received.contains("pass"), false);
    // openConnection() takes no time argument, so the six digits of the time are matched by
    // pattern. The position is fixed: 0.1 * 60 = 6 gives 4706.0000 and 0.2 * 60 = 12 gives
    // 00812.0000.
    static const QRegularExpression gga(
        QStringLiteral("\r\n\r\n\\$GPGGA,\\d{6},4706\\.0000,N,00812\\.0000,E,1,05,1\\.00,"
                       "\\+00100,M,10\\.000,M,,\\*[0-9a-f]{2}\r\n$"));
    QVERIFY2(gga.match(QString::fromLatin1(received)).hasMatch(), received.constData());
  }

  // A request that gets no connection says which end failed (proxy or
  // caster, host and port) and why, never the account.
  void failureNamesTheEndAndWhy_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("proxyHost");
    QTest::addColumn<int>("proxyPort");
    QTest::addColumn<QString>("expected");  // pattern
    // Found at run time, so the patterns below take it through arg().
    const int refused = TestCaster::refusedPort();
    QTest::newRow("refused caster port")
        << TestCaster::host() << refused << QString() << 0
        << QStringLiteral("^cannot connect to caster 127\\.0\\.0\\.1:%1: Connection refused\n$").arg(refused);
    // How an unknown name fails depends on the resolver of the machine: it may answer at once or
    // let the wait run out, so both texts are accepted.
    QTest::newRow("caster host that does not resolve")
        << QStringLiteral("caster.invalid") << 2101 << QString() << 0
        << QStringLiteral("^cannot connect to caster caster\\.invalid:2101: "
                          "(host not found \\(.+\\)|Connect timeout.*)\n$");
    // The caster port is refused as well, so a direct attempt would fail too; the message has to
    // name the proxy to show which end was tried.
    QTest::newRow("proxy host that does not resolve")
        << TestCaster::host() << refused << QStringLiteral("p") << 8080
        << QStringLiteral("^cannot connect to proxy p:8080: (host not found \\(.+\\)|Connect timeout.*)\n$");
    QTest::newRow("refused proxy port")
        << QStringLiteral("caster.invalid") << 2101 << TestCaster::host() << refused
        << QStringLiteral("^cannot connect to proxy 127\\.0\\.0\\.1:%1: Connection refused\n$").arg(refused);
    // A proxy host with port 0 does not mean "no proxy": the request fails and does not go to the
    // caster directly.
    QTest::newRow("proxy without a port")
        << QStringLiteral("caster.invalid") << 2101 << TestCaster::host() << 0
        << QStringLiteral("^cannot connect to proxy 127\\.0\\.0\\.1:0: invalid port\n$");
  }

  void failureNamesTheEndAndWhy() {
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, proxyHost);
    QFETCH(int, proxyPort);
    QFETCH(QString, expected);
    // An empty host stands for a direct connection, so nothing is stored for those rows.
    if (!proxyHost.isEmpty()) {
      QSettings settings;
      settings.setValue(QStringLiteral("proxyHost"), proxyHost);
      settings.setValue(QStringLiteral("proxyPort"), proxyPort);
    }
    QUrl url;
    url.setScheme(QStringLiteral("ntrip"));
    url.setUserName(QStringLiteral("user"));
    url.setPassword(QStringLiteral("secret"));
    url.setHost(host);
    url.setPort(port);
    url.setPath(QStringLiteral("/ABCD0"));
    // Filled beforehand to show that the failure text is appended and earlier notes are kept.
    QString notes = QStringLiteral("before\n");
    const std::unique_ptr<QTcpSocket> socket =
        zeqNtripRequest::openConnection(url, "", "", "", zeqSettingsStore::read()->proxy, 5000, notes);
    QVERIFY(!socket);
    QVERIFY(notes.startsWith(QLatin1String("before\n")));
    // Skips the 7 characters of "before\n", so the pattern is matched against the new line alone.
    const QString line = notes.mid(7);
    QVERIFY2(QRegularExpression(expected).match(line).hasMatch(), qPrintable(line));
    // The URL passed in holds both words, so copying it whole into the message would fail here.
    QVERIFY(!line.contains(QLatin1String("user")) && !line.contains(QLatin1String("secret")));
  }
};

ZEQ_TEST_MAIN(TestNtripRequest)
#include "test_ntripRequest.moc"
