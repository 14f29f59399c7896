/*
 * Drives the application's ephemeris and correction ports over loopback sockets and compares the
 * bytes a client reads with the expected text. Input enters by direct slot calls or by queued
 * signals from a worker thread, and the navigation file and the newMessage signal are checked
 * beside the ports. The test functions share one application and one navigation directory and run
 * in declared order, so later ones meet ports and records left by earlier ones.
 */
#include <QFile>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include "core/gpsTime.h"
#include "app/zeqApp.h"
#include "files/zeqNavWriter.h"
#include "support/navRecords.h"
#include "support/ZeqTestMain.h"
#include "support/PortReader.h"
#include "support/SocketRead.h"

namespace {
// Gives back a connected socket, or null after a failed connection. The parent owns the socket,
// but the tests delete it themselves to close the connection when they are done.
QTcpSocket* connectTo(int port, QObject* parent) {
  auto* socket = new QTcpSocket(parent);
  socket->connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
  if (!socket->waitForConnected(5000)) return nullptr;
  QTest::qWait(50);  // let the server accept it
  return socket;
}

QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A decoder stand-in in a thread of its own.
class Emitter : public QObject {
  Q_OBJECT
 signals:
  void newGPSEph(gpsephemeris eph);
  void newCorrLine(QString line, QString staID, long coTime);
};
}  // namespace

class TestAppPorts : public QObject {
  Q_OBJECT
 public:
  QTemporaryDir navDir;

 private slots:
  void initTestCase();
  void correctionLinesIgnoredWithoutPort();
  void ephemerisPortAndFile();
  void recordsFromAnotherThread();
  void portZeroKeepsServer();
  void busyPortIsLogged();
  void correctionPort();
};

// Version setting 2 puts GPS and GLONASS into one file, which the fixed date names BRDC0970.16P.
// With corrTime 5 a correction is held back until one at least 5 seconds newer arrives.
void TestAppPorts::initTestCase() {
  QVERIFY(navDir.isValid());
  QSettings s;
  s.setValue("ephV3", 2);
  s.setValue("ephPath", navDir.path());
  s.setValue("ephIntr", "1 day");
  s.setValue("corrTime", 5);
  setOfflineClock(QDateTime(QDate(2016, 4, 6), QTime(20, 38, 30), Qt::UTC));
}

// Has to run before correctionPort(), which opens a correction port in the shared application.
void TestAppPorts::correctionLinesIgnoredWithoutPort() {
  zeqApp* app = zeqApp::instance();
  QSignalSpy messages(app, &zeqApp::newMessage);
  app->slotNewCorrLine("a", "S", 100);
  app->slotNewCorrLine("b", "S", 200);
  app->slotNewCorrLine("c", "S", 50);  // would be overaged with a port
  QCOMPARE(messages.count(), 0);
}

void TestAppPorts::ephemerisPortAndFile() {
  zeqApp* app = zeqApp::instance();
  const int port = freeTestPort();
  app->openEphemerisPort(port);
  QTcpSocket* client = connectTo(port, this);
  QVERIFY(client);
  QSignalSpy toStreams(app, &zeqApp::newEphGPS);

  // Satellite number 120 is passed on to the port and the streams but kept out of the file.
  gpsephemeris outside = sampleGpsRecord();
  outside.prn = 120;
  app->slotNewGPSEph(sampleGpsRecord());
  app->slotNewGlonassEph(sampleGlonassRecord());
  app->slotNewGPSEph(sampleGpsRecord());  // repeated
  app->slotNewGPSEph(outside);

  const QByteArray g = zeqNavWriter::formatGps(sampleGpsRecord()).v3();
  const QByteArray r = zeqNavWriter::formatGlonass(sampleGlonassRecord()).v3();
  const QByteArray o = zeqNavWriter::formatGps(outside).v3();
  const QByteArray expected = g + r + g + o;
  QCOMPARE(readBytes(client, expected.size()), expected);
  // A GPS record has 8 lines and a GLONASS record 4, so 28 lines reach the client.
  QCOMPARE(expected.count('\n'), 8 + 4 + 8 + 8);

  // Every GPS record reaches the streams, repeated and untabled ones too.
  QCOMPARE(toStreams.count(), 3);
  QCOMPARE(toStreams.at(2).at(0).value<gpsephemeris>().prn, 120);

  const QString file = navDir.path() + "/BRDC0970.16P";
  const QByteArray text = readFile(file);
  // The repeated G05 record must not be appended, so the file still ends with one record of each
  // system.
  QVERIFY(text.endsWith(g + r));
  QCOMPARE(text.count("G05 "), 1);
  QVERIFY(!text.contains("G120"));
  delete client;
}

void TestAppPorts::recordsFromAnotherThread() {
  zeqApp* app = zeqApp::instance();
  QThread worker;
  Emitter emitter;
  emitter.moveToThread(&worker);
  connect(&emitter, &Emitter::newGPSEph, app, &zeqApp::slotNewGPSEph, Qt::QueuedConnection);
  QSignalSpy toStreams(app, &zeqApp::newEphGPS);
  worker.start();
  gpsephemeris e = sampleGpsRecord();
  e.prn = 7;
  // The emitter lives in the worker, so the lambda runs there and the queued connection carries
  // the record back to the application's thread. QTRY_COMPARE runs the event loop that delivers
  // it.
  QMetaObject::invokeMethod(&emitter, [&] { emit emitter.newGPSEph(e); });
  QTRY_COMPARE(toStreams.count(), 1);
  // The thread has to end before the emitter and the thread object leave scope.
  worker.quit();
  worker.wait();
  QVERIFY(readFile(navDir.path() + "/BRDC0970.16P").contains("G07 2016"));
}

void TestAppPorts::portZeroKeepsServer() {
  zeqApp* app = zeqApp::instance();
  const int port = freeTestPort();
  app->openEphemerisPort(port);
  QTcpSocket* client = connectTo(port, this);
  QVERIFY(client);
  app->openEphemerisPort(0);
  gpsephemeris e = sampleGpsRecord();
  e.prn = 9;
  app->slotNewGPSEph(e);
  const QByteArray expected = zeqNavWriter::formatGps(e).v3();
  QCOMPARE(readBytes(client, expected.size()), expected);
  // A new port replaces the server and drops its clients.
  app->openEphemerisPort(freeTestPort());
  // The state is looked at first because waitForDisconnected() returns false on a socket that is
  // already unconnected.
  QVERIFY(client->state() == QAbstractSocket::UnconnectedState ||
          client->waitForDisconnected(5000));
  delete client;
}

void TestAppPorts::busyPortIsLogged() {
  zeqApp* app = zeqApp::instance();
  QTcpServer holder;
  QVERIFY(holder.listen(QHostAddress::AnyIPv4, 0));
  QSignalSpy messages(app, &zeqApp::newMessage);
  app->openEphemerisPort(holder.serverPort());
  app->openCorrectionPort(holder.serverPort());
  QCOMPARE(messages.count(), 2);
  QCOMPARE(messages.at(0).at(0).toByteArray(), QByteArray("zeqApp: cannot listen on ephemeris port"));
  QCOMPARE(messages.at(1).at(0).toByteArray(),
           QByteArray("zeqApp: cannot listen on correction port"));
  // Records still reach the file.
  gpsephemeris e = sampleGpsRecord();
  // A satellite number the other tests do not use, so the match in the file can only come from
  // this record.
  e.prn = 11;
  app->slotNewGPSEph(e);
  QVERIFY(readFile(navDir.path() + "/BRDC0970.16P").contains("G11 2016"));
}

void TestAppPorts::correctionPort() {
  zeqApp* app = zeqApp::instance();
  const int port = freeTestPort();
  app->openCorrectionPort(port);
  QTcpSocket* client = connectTo(port, this);
  QVERIFY(client);
  QSignalSpy messages(app, &zeqApp::newMessage);

  QThread worker;
  Emitter emitter;
  emitter.moveToThread(&worker);
  connect(&emitter, &Emitter::newCorrLine, app, &zeqApp::slotNewCorrLine, Qt::QueuedConnection);
  worker.start();
  // Time 108 releases everything up to 108 - 5 = 103, which leaves 104, 105 and 108 buffered. The
  // last line, of time 101, is then 108 - 101 = 7 seconds old and is refused with a message.
  QMetaObject::invokeMethod(&emitter, [&] {
    for (long s = 100; s <= 104; ++s) emit emitter.newCorrLine(QString("L%1").arg(s), "ST1", s);
    emit emitter.newCorrLine("M100", "ST2", 100);
    emit emitter.newCorrLine("L105", "ST1", 105);
    emit emitter.newCorrLine("L108", "ST1", 108);
    emit emitter.newCorrLine("late", "ST2", 101);
  });
  // Of the two lines with time 100, the later arrival M100 comes out first.
  const QByteArray expected = "M100 ST2\nL100 ST1\nL101 ST1\nL102 ST1\nL103 ST1\n";
  QCOMPARE(readBytes(client, expected.size()), expected);
  QTRY_COMPARE(messages.count(), 1);
  QCOMPARE(messages.at(0).at(0).toByteArray(),
           QByteArray("ST2: Correction for one sat neglected because overaged by  7 sec"));
  worker.quit();
  worker.wait();

  // Opening again keeps what is buffered (104, 105, 108).
  const int port2 = freeTestPort();
  app->openCorrectionPort(port2);
  QTcpSocket* client2 = connectTo(port2, this);
  QVERIFY(client2);
  app->slotNewCorrLine("L110", "ST1", 110);
  // Time 110 releases lines up to 105, two lines of 9 bytes each, while 108 and 110 stay buffered.
  QCOMPARE(readBytes(client2, 18), QByteArray("L104 ST1\nL105 ST1\n"));
  delete client;
  delete client2;
}

int main(int argc, char* argv[]) {
  qputenv("USERNAME", "tester");  // before the application reads it
  TestAppPorts test;
  return runWithZeqApp(argc, argv, &test);
}

#include "test_appPorts.moc"
