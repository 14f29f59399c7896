// Header skeletons: personal files through the writer, the source-table
// lookup of the skeleton directory, and the skeleton answer read from a local
// server as the download reads it.
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <functional>
#include <memory>

#include "app/zeqSettingsStore.h"
#include "core/zeqWait.h"
#include "core/gpsTime.h"
#include "ntrip/zeqSourceTable.h"
#include "files/zeqRinex.h"
#include "files/zeqRinexSkeleton.h"
#include "stream/zeqSkeletonDownload.h"
#include "support/RinexChecker.h"
#include "support/RinexTestEnv.h"

namespace {
QByteArray hl(const QByteArray& content, const QByteArray& label) {
  return content.leftJustified(60, ' ') + label;
}

// A skeleton as a station operator writes it; the version, program, types
// and time lines are not what the writer will use.
QList<QByteArray> operatorSkeleton() {
  return {
      hl("     2.10           OBSERVATION DATA    G (GPS)", "RINEX VERSION / TYPE"),
      hl("somebody else", "PGM / RUN BY / DATE"),
      hl("GRAS", "MARKER NAME"),
      hl("10002M006", "MARKER NUMBER"),
      hl("OCA                 OCA", "OBSERVER / AGENCY"),
      hl("4650                TRIMBLE NETR5       4.17", "REC # / TYPE / VERS"),
      hl("24222               ASH701945E_M    NONE", "ANT # / TYPE"),
      hl("  4581694.6288   556114.3725  4389358.4678", "APPROX POSITION XYZ"),
      hl("        0.0349        0.0000        0.0000", "ANTENNA: DELTA H/E/N"),
      hl("     1     1", "WAVELENGTH FACT L1/2"),
      hl("     2    C1    L1", "# / TYPES OF OBSERV"),
      hl("  2000     1     1     0     0    0.0000000     GPS", "TIME OF FIRST OBS"),
      hl("", "END OF HEADER"),
  };
}

QByteArray joined(const QList<QByteArray>& lines, const QByteArray& end = "\n") {
  QByteArray out;
  for (const QByteArray& l : lines) out += l + end;
  return out;
}

// One answer on a loopback server; the server writes everything, then
// closes or keeps the connection open.
class OneShotServer {
 public:
  bool start() { return server.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0); }
  quint16 port() const { return server.serverPort(); }
  // Accepts the client, sends the answer, optionally closes.
  bool serve(const QByteArray& answer, bool close) {
    if (!server.waitForNewConnection(5000)) return false;
    peer.reset(server.nextPendingConnection());
    if (!peer) return false;
    peer->write(answer);
    while (peer->bytesToWrite() > 0 && peer->waitForBytesWritten(5000)) {
    }
    if (close) {
      peer->disconnectFromHost();
      if (peer->state() != QAbstractSocket::UnconnectedState) peer->waitForDisconnected(5000);
    }
    return true;
  }

 private:
  QTcpServer server;
  std::unique_ptr<QTcpSocket> peer;
};

QStringList viaServer(const QByteArray& answer, bool close, int timeoutMs = 5000) {
  OneShotServer server;
  if (!server.start()) return {QStringLiteral("no server")};
  QTcpSocket client;
  client.connectToHost(QHostAddress(QStringLiteral("127.0.0.1")), server.port());
  if (!server.serve(answer, close) || !client.waitForConnected(5000))
    return {QStringLiteral("no connection")};
  return zeqRinexSkeleton::readAnswer(&client, timeoutMs);
}

const QByteArray kHttpHead = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n";

std::unique_ptr<zeqRinex> makeWriter() {
  return std::make_unique<zeqRinex>("ABCD0", QUrl(QStringLiteral("http://u:p@caster.invalid:2101/ABCD0")),
                                    "RTCM_3", "", "", "no",
                                    zeqSettingsStore::read());
}
}  // namespace

class TestRinexSkeleton : public QObject {
  Q_OBJECT
 private slots:
  void personal_data();
  void personal();
  void skeletonUrl_data();
  void skeletonUrl();
  void answer_data();
  void answer();
  void answerLimits_data();
  void answerLimits();
  void answerHonoursStopRequest();
  void publicSkeletonFromLocalServers_data();
  void publicSkeletonFromLocalServers();
  void errorPageOnALaterDayGivesTheDefaultHeader();
};

void TestRinexSkeleton::personal_data() {
  QTest::addColumn<int>("rnxV3");
  QTest::addColumn<QByteArray>("content");
  QTest::addColumn<QByteArray>("marker");  // expected MARKER NAME content

  const QByteArray complete = joined(operatorSkeleton()) + "lines after the header\n";
  QTest::newRow("2.11 complete") << 0 << complete << QByteArray("GRAS");
  QTest::newRow("3.00 complete") << 2 << complete << QByteArray("GRAS");
  QTest::newRow("2.11 carriage returns") << 0 << joined(operatorSkeleton(), "\r\n")
                                         << QByteArray("GRAS");
  QList<QByteArray> noTime = operatorSkeleton();
  noTime.removeAt(11);
  noTime.removeAt(10);
  noTime.removeAt(0);
  QTest::newRow("3.00 without version, types and time lines") << 2 << joined(noTime)
                                                              << QByteArray("GRAS");
  QTest::newRow("2.11 cut") << 0 << joined(operatorSkeleton().mid(0, 7)) << QByteArray("ABCD0");
  QTest::newRow("3.00 cut inside a line") << 2 << joined(operatorSkeleton()).left(500)
                                          << QByteArray("ABCD0");
  QList<QByteArray> noMarker = operatorSkeleton();
  noMarker.removeAt(2);
  QTest::newRow("2.11 no MARKER NAME") << 0 << joined(noMarker) << QByteArray("ABCD0");
  QTest::newRow("2.11 empty") << 0 << QByteArray() << QByteArray("ABCD0");
}

void TestRinexSkeleton::personal() {
  QFETCH(int, rnxV3);
  QFETCH(QByteArray, content);
  QFETCH(QByteArray, marker);
  QTemporaryDir dir;
  rinextest::clearSettings();
  rinextest::setSetting(QStringLiteral("rnxPath"), dir.path());
  rinextest::setSetting(QStringLiteral("rnxSkel"), QStringLiteral("SKL"));
  rinextest::setSetting(QStringLiteral("rnxV3"), rnxV3);
  QFile skl(dir.filePath(QStringLiteral("ABCD.SKL")));
  QVERIFY(skl.open(QIODevice::WriteOnly));
  skl.write(content);
  skl.close();

  const QDateTime t(QDate(2011, 3, 1), QTime(5, 56, 43, 500), Qt::UTC);
  int week = static_cast<int>(QDate(1980, 1, 6).daysTo(t.date()) / 7);
  const double sow = QDateTime(QDate(1980, 1, 6).addDays(7 * week), QTime(0, 0), Qt::UTC).msecsTo(t) / 1000.0;
  {
    auto w = makeWriter();
    rinextest::feed(*w, rinextest::simpleObs('G', 3, week, sow));
    rinextest::feed(*w, rinextest::simpleObs('R', 4, week, sow));
  }
  const QString file = dir.filePath(QStringLiteral("ABCD0600.11O"));
  const QStringList errors = RinexChecker::check(file);
  QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));
  const RinexChecker::Result r = RinexChecker::read(file);
  QCOMPARE(r.versionText, rnxV3 == 2 ? QStringLiteral("3.00") : QStringLiteral("2.11"));
  QCOMPARE(r.header.at(r.headerLabels.indexOf(QStringLiteral("MARKER NAME"))).left(60).trimmed(),
           marker);
  QCOMPARE(r.headerLabels.count(QStringLiteral("PGM / RUN BY / DATE")), 1);
  QVERIFY(r.header.at(1).startsWith("ZEQ 1.6"));
  QCOMPARE(r.firstObs, t);
  // The writer's observation types, whatever the skeleton declared.
  if (rnxV3 == 2) {
    QCOMPARE(r.types.value(QLatin1Char('G')).size(), 10);
    QCOMPARE(r.headerLabels.count(QStringLiteral("SYS / # / OBS TYPES")), 3);
  } else {
    QCOMPARE(r.types.value(QLatin1Char(' ')).size(), 8);
    QCOMPARE(r.headerLabels.count(QStringLiteral("WAVELENGTH FACT L1/2")), 1);
  }
  QCOMPARE(r.epochs.size(), 1);
  QCOMPARE(r.epochs.first().observations.size(), 2);
  if (marker == "GRAS") {
    QVERIFY(r.header.contains(operatorSkeleton()[7]));  // station lines kept as they stand
    if (rnxV3 == 2) {
      const int m = r.headerLabels.indexOf(QStringLiteral("MARKER NAME"));
      QCOMPARE(r.header.at(m + 1), QByteArray("GEODETIC").leftJustified(60, ' ') + "MARKER TYPE");
    }
  } else {
    QCOMPARE(r.header.at(r.headerLabels.indexOf(QStringLiteral("REC # / TYPE / VERS"))).left(7),
             QByteArray("unknown"));
  }
  QVERIFY(!rinextest::readFile(file).contains("lines after the header"));
}

void TestRinexSkeleton::skeletonUrl_data() {
  QTest::addColumn<QString>("directory");
  QTest::addColumn<QString>("mountpoint");
  QTest::addColumn<QString>("url");
  QTest::newRow("port 80 added") << "http://skl.test/dir" << "abCD0" << "http://skl.test:80/dir/abcd.skl";
  QTest::newRow("own port kept") << "http://skl.test:8080/dir" << "ABCD0" << "http://skl.test:8080/dir/abcd.skl";
  QTest::newRow("no scheme") << "www.sapos-ntrip.de:2101" << "VRS_3_2G" << "http://www.sapos-ntrip.de:2101/vrs_.skl";
  QTest::newRow("account dropped") << "http://u:p@skl.test/d" << "ABCD0" << "http://skl.test:80/d/abcd.skl";
}

void TestRinexSkeleton::skeletonUrl() {
  QFETCH(QString, directory);
  QFETCH(QString, mountpoint);
  QFETCH(QString, url);
  QCOMPARE(zeqRinexSkeleton::skeletonUrl(directory, mountpoint).toString(), url);
}

void TestRinexSkeleton::answer_data() {
  QTest::addColumn<QByteArray>("answer");
  QTest::addColumn<bool>("close");
  QTest::addColumn<QStringList>("expected");

  const QList<QByteArray> skel = operatorSkeleton();
  QStringList expected;  // the lines after the version line, END OF HEADER the last
  for (int i = 1; i < skel.size(); ++i) expected << QString::fromLatin1(skel[i]);
  const QByteArray body = joined(skel);
  QTest::newRow("complete, closed") << kHttpHead + body + "trailing\n" << true << expected;
  QTest::newRow("complete, left open") << kHttpHead + body << false << expected;
  QTest::newRow("carriage returns") << kHttpHead + joined(skel, "\r\n") << true << expected;
  QTest::newRow("error page") << QByteArray("HTTP/1.1 404 Not Found\r\n\r\n<html>MARKER NAME</html>\r\n")
                              << true << QStringList();
  QTest::newRow("cut before END OF HEADER") << kHttpHead + joined(skel.mid(0, 9)) << true
                                            << QStringList();
  QTest::newRow("END OF HEADER without line end") << kHttpHead + body.chopped(1) << true
                                                  << QStringList();
  QList<QByteArray> noMarker = skel;
  noMarker.removeAt(2);
  QTest::newRow("no MARKER NAME") << kHttpHead + joined(noMarker) << true << QStringList();
}

void TestRinexSkeleton::answer() {
  QFETCH(QByteArray, answer);
  QFETCH(bool, close);
  QFETCH(QStringList, expected);
  QCOMPARE(viaServer(answer, close, close ? 5000 : 60000), expected);
}

void TestRinexSkeleton::answerLimits_data() {
  QTest::addColumn<QByteArray>("answer");
  QByteArray many;
  for (int i = 0; i < 2000; ++i) many += hl("padding", "COMMENT") + '\n';
  const QList<QByteArray> skel = operatorSkeleton();
  QTest::newRow("answer larger than the bound")
      << kHttpHead + joined(skel.mid(0, 3)) + many + joined(skel.mid(3));
  QTest::newRow("line longer than the bound")
      << kHttpHead + joined(skel.mid(0, 3)) + QByteArray(5000, 'x') + '\n' + joined(skel.mid(3));
  QTest::newRow("endless line") << kHttpHead + joined(skel.mid(0, 3)) + QByteArray(200000, 'x');
}

void TestRinexSkeleton::answerLimits() {
  QFETCH(QByteArray, answer);
  // Left open: only the bounds end the reading before the time limit.
  QCOMPARE(viaServer(answer, false, 60000), QStringList());
}

namespace {
class ReaderThread : public QThread {
 public:
  quint16 port = 0;
  QStringList result{QStringLiteral("not run")};
  bool connected = false;

 protected:
  void run() override {
    QTcpSocket client;
    client.connectToHost(QHostAddress(QStringLiteral("127.0.0.1")), port);
    connected = client.waitForConnected(5000);
    result = zeqRinexSkeleton::readAnswer(&client, 120000);
  }
};
}  // namespace

void TestRinexSkeleton::answerHonoursStopRequest() {
  QTcpServer server;
  QVERIFY(server.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
  ReaderThread reader;
  reader.port = server.serverPort();
  reader.start();
  QVERIFY(server.waitForNewConnection(5000));
  std::unique_ptr<QTcpSocket> peer(server.nextPendingConnection());
  peer->write(kHttpHead + joined(operatorSkeleton().mid(0, 4)));  // then silence
  peer->waitForBytesWritten(5000);
  QThread::msleep(200);
  zeqWait::requestStop(&reader);
  // Without the stop request the reader would wait for two minutes.
  QVERIFY(reader.wait(30000));
  QVERIFY(reader.connected);
  QCOMPARE(reader.result, QStringList());
}

namespace {
// HTTP-like server on 127.0.0.1: answers every request once it is complete
// and records what was asked.
class FakeServer : public QObject {
 public:
  explicit FakeServer(const QByteArray& answer) : answer(answer) {
    server.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0);
    connect(&server, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* s = server.nextPendingConnection()) {
        connect(s, &QTcpSocket::readyRead, this, [this, s] {
          QByteArray& got = pending[s];
          got += s->readAll();
          if (got.contains("\r\n\r\n")) {
            requests << got;
            s->write(answerFor(got));
            s->disconnectFromHost();
          }
        });
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
      }
    });
  }
  quint16 port() const { return server.serverPort(); }
  void setAnswer(const QByteArray& a) { answer = a; }
  QByteArrayList requests;

 private:
  QByteArray answerFor(const QByteArray&) const { return answer; }

  QTcpServer server;
  QByteArray answer;
  QHash<QTcpSocket*, QByteArray> pending;
};

// A caster's table whose network keeps its skeletons on the given port.
QByteArray tableNaming(quint16 skeletonPort) {
  return "SOURCETABLE 200 OK\r\n"
         "STR;ABCD0;Somewhere;RTCM 3;;2;GPS;NETX;DEU;0;0;0;0;x;none;B;N;0;\r\n"
         "NET;NETX;Agency;B;N;http://www.agency.test;http://127.0.0.1:" +
         QByteArray::number(skeletonPort) + "/skl;x;\r\nENDSOURCETABLE\r\n";
}

bool runInThread(const std::function<void()>& work) {
  std::unique_ptr<QThread> t(QThread::create(work));
  t->start();
  for (int i = 0; i < 600 && !t->isFinished(); ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QThread::msleep(50);
  }
  const bool done = t->isFinished();
  if (!done) {
    zeqWait::requestStop(t.get());
    t->wait();
  }
  return done;
}
}  // namespace

void TestRinexSkeleton::publicSkeletonFromLocalServers_data() {
  QTest::addColumn<QByteArray>("skeleton");
  QTest::addColumn<QByteArray>("marker");
  QTest::addColumn<int>("requests");  // for two file openings on one day
  const QByteArray complete = joined(operatorSkeleton(), "\r\n");
  // Used for the day: one download.
  QTest::newRow("complete") << complete << QByteArray("GRAS") << 1;
  // Never cached: a try and a forced retry, then one try at the next opening.
  QTest::newRow("cut") << complete.left(400) << QByteArray("ABCD") << 3;
}

void TestRinexSkeleton::publicSkeletonFromLocalServers() {
  QFETCH(QByteArray, skeleton);
  QFETCH(QByteArray, marker);
  QFETCH(int, requests);
  FakeServer skeletonServer("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n" + skeleton);
  FakeServer caster(tableNaming(skeletonServer.port()));

  // The download functions belong to the stream connection; without them
  // there is nothing to drive end to end.
  int rc = -1;
  QStringList lines;
  QVERIFY(runInThread([&] {
    rc = zeqSourceTable::fetchSourceTable(QStringLiteral("127.0.0.1"), caster.port(), lines, true, zeqProxy());
  }));
  QVERIFY(rc == 0 && !lines.isEmpty());

  QTemporaryDir dir;
  rinextest::clearSettings();
  rinextest::setSetting(QStringLiteral("rnxPath"), dir.path());
  rinextest::setSetting(QStringLiteral("rnxSkel"), QStringLiteral("SKL"));  // no such file
  rinextest::setSetting(QStringLiteral("rnxIntr"), QStringLiteral("1 min"));
  const QString mount = QStringLiteral("http://streamuser:streampass@127.0.0.1:%1/ABCD0").arg(caster.port());
  auto w = std::make_unique<zeqRinex>("ABCD0", QUrl(mount), "RTCM_3", "", "", "no",
                                    zeqSettingsStore::read());
  zeqSkeletonDownload download;
  w->setSkeletonSource(&download);
  QVERIFY(runInThread([&] {
    for (int e = 0; e < 90; e += 5) rinextest::feed(*w, rinextest::simpleObs('G', 3, 1600, 960.0 + e));
  }));
  w.reset();

  const QStringList files = QDir(dir.path()).entryList({QStringLiteral("*O")}, QDir::Files);
  QCOMPARE(files.size(), 2);
  for (const QString& f : files) {
    const QString file = dir.filePath(f);
    const QStringList errors = RinexChecker::check(file);
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));
    const RinexChecker::Result r = RinexChecker::read(file);
    QCOMPARE(r.header.at(r.headerLabels.indexOf(QStringLiteral("MARKER NAME"))).left(4), marker);
  }
  QCOMPARE(skeletonServer.requests.size(), requests);
  QVERIFY2(skeletonServer.requests.first().contains("/skl/abcd.skl"), skeletonServer.requests.first());
  // The stream's account goes to its caster only.
  QVERIFY(!skeletonServer.requests.first().contains("Authorization"));
  const QByteArray basic = "streamuser:streampass";
  QVERIFY(!skeletonServer.requests.first().contains(basic.toBase64()));
}

void TestRinexSkeleton::errorPageOnALaterDayGivesTheDefaultHeader() {
  // Day one brings a complete skeleton; on day two the skeleton server
  // answers with an error page: that day's file must not get day one's
  // lines (the station may have changed its equipment).
  FakeServer skeletonServer("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n" +
                            joined(operatorSkeleton(), "\r\n"));
  FakeServer caster(tableNaming(skeletonServer.port()));
  QTemporaryDir dir;
  rinextest::clearSettings();
  rinextest::setSetting(QStringLiteral("rnxPath"), dir.path());
  rinextest::setSetting(QStringLiteral("rnxIntr"), QStringLiteral("1 day"));
  const QString mount = QStringLiteral("//127.0.0.1:%1/ABCD0").arg(caster.port());
  auto w = std::make_unique<zeqRinex>("ABCD0", QUrl(mount), "RTCM_3", "", "", "no",
                                    zeqSettingsStore::read());
  zeqSkeletonDownload download;
  w->setSkeletonSource(&download);
  // Week 1600 begins on 2010-09-05; 86400 s later is the next day.
  setOfflineClock(QDateTime(QDate(2010, 9, 5), QTime(0, 10), Qt::UTC));
  QVERIFY(runInThread([&] {
    for (int e = 0; e < 3; ++e) rinextest::feed(*w, rinextest::simpleObs('G', 3, 1600, 600.0 + e));
  }));
  skeletonServer.setAnswer("HTTP/1.0 404 Not Found\r\nContent-Type: text/html\r\n\r\n"
                           "<html><body>not here</body></html>\r\n");
  setOfflineClock(QDateTime(QDate(2010, 9, 6), QTime(0, 10), Qt::UTC));
  QVERIFY(runInThread([&] {
    for (int e = 0; e < 3; ++e) rinextest::feed(*w, rinextest::simpleObs('G', 3, 1600, 87000.0 + e));
  }));
  w.reset();
  clearOfflineClock();

  QStringList files = QDir(dir.path()).entryList({QStringLiteral("*O")}, QDir::Files, QDir::Name);
  QCOMPARE(files.size(), 2);
  QStringList markers;
  for (const QString& f : files) {
    const RinexChecker::Result r = RinexChecker::read(dir.filePath(f));
    markers << QString::fromLatin1(r.header.at(r.headerLabels.indexOf(QStringLiteral("MARKER NAME"))).left(4));
  }
  QCOMPARE(markers, (QStringList{"GRAS", "ABCD"}));
}

ZEQ_TEST_MAIN(TestRinexSkeleton)
#include "test_rinexSkeleton.moc"
