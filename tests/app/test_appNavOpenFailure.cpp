/*
 * Feeds four GPS and four GLONASS records straight into the application's slots while its
 * navigation path names a directory that was never created. The outcome is read back at three
 * outlets: the newMessage signal, the log file and a client of the ephemeris port. Settings and
 * the fixed clock come before the first record, since the file names depend on both.
 */
#include <QFile>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include "core/gpsTime.h"
#include "app/zeqApp.h"
#include "files/zeqNavWriter.h"
#include "support/navRecords.h"
#include "support/ZeqTestMain.h"

// Navigation files that cannot be opened: said once in the log (while the
// ephemeris lock is held), and the port still gets every record.
class TestAppNavOpenFailure : public QObject {
  Q_OBJECT
 public:
  QTemporaryDir dir;

 private slots:
  void saidOnceRecordsStillServed();
};

void TestAppNavOpenFailure::saidOnceRecordsStillServed() {
  QVERIFY(dir.isValid());
  const QString logPath = dir.filePath("zeq.log");
  {
    QSettings s;
    s.setValue("ephV3", 0);  // version 2: a GPS and a GLONASS file
    s.setValue("ephPath", dir.filePath("missing"));
    s.setValue("ephIntr", "1 day");
    s.setValue("logFile", logPath);
  }
  setOfflineClock(QDateTime(QDate(2016, 4, 6), QTime(20, 38, 30), Qt::UTC));
  zeqApp* app = zeqApp::instance();
  QTcpServer probe;
  // Listening on port 0 makes the system pick an unused number, and closing the probe frees it for
  // openEphemerisPort().
  QVERIFY(probe.listen(QHostAddress::AnyIPv4, 0));
  const int port = probe.serverPort();
  probe.close();
  app->openEphemerisPort(port);
  QTcpSocket client;
  client.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
  QVERIFY(client.waitForConnected(5000));
  QTest::qWait(50);

  QSignalSpy messages(app, &zeqApp::newMessage);
  QByteArray expected;
  for (int i = 0; i < 4; ++i) {
    gpsephemeris e = sampleGpsRecord();
    // Later times make each pass a new record, so the silence after the first failure cannot come
    // from repeated records being skipped.
    e.TOC += 3600 * i;
    glonassephemeris g = sampleGlonassRecord();
    g.tb += 900 * i;
    app->slotNewGPSEph(e);
    app->slotNewGlonassEph(g);
    expected += zeqNavWriter::formatGps(e).v3() + zeqNavWriter::formatGlonass(g).v3();
  }
  QCOMPARE(messages.count(), 2);
  // 6 April 2016 is day 31 + 29 + 31 + 6 = 97, hence 097 and year 16.
  const QString base = dir.filePath("missing") + "/BRDC0970.16";
  QVERIFY(messages.at(0).at(0).toByteArray().contains((base + "N").toLocal8Bit()));
  QVERIFY(messages.at(1).at(0).toByteArray().contains((base + "G").toLocal8Bit()));

  QByteArray got;
  for (int i = 0; i < 1000 && got.size() < expected.size(); ++i) {
    QTest::qWait(5);
    got += client.readAll();
  }
  QCOMPARE(got, expected);

  QFile log(logPath);
  QVERIFY(log.open(QIODevice::ReadOnly));
  QCOMPARE(log.readAll().count("cannot open navigation file"), 2);
}

ZEQ_TEST_MAIN(TestAppNavOpenFailure)

#include "test_appNavOpenFailure.moc"
