// Against a real NTRIP caster: RTKLIB's str2str on 127.0.0.1 serving a
// paced RTCM 2 recording. Stopping it makes the stream lose its connection
// and fail its attempts long enough for an outage to be announced (the
// monitor's clock runs 60 times faster, the waits between attempts ten
// times shorter); once str2str is back the stream reconnects, goes on, and
// announces the end of the outage.
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QtTest>
#include <memory>

#include "core/zeqWait.h"
#include "support/GetThreadProbe.h"
#include "support/StreamEvents.h"
#include "support/TestCaster.h"
#include "support/ZeqTestMain.h"

namespace {
const char* recordingPath = ZEQ_DATA_DIR "/rtcm2/bend-2020-01.rtcm2";
}

class TestGetThreadRunStr2str : public QObject {
  Q_OBJECT
  QString program;
  std::unique_ptr<TestCaster> feeder;  // plays the recording to str2str
  std::unique_ptr<QProcess> str2str;
  quint16 casterPort = 0;

  bool startCaster() {
    str2str = std::make_unique<QProcess>();
    str2str->setProgram(program);
    str2str->setArguments(
        {QStringLiteral("-in"), QStringLiteral("tcpcli://127.0.0.1:%1").arg(feeder->port()), QStringLiteral("-out"),
         QStringLiteral("ntripc://ntripuser:secret@:%1/BEND0:BEND0;RTCM 2;18,19;2;GPS;ZEQNET;DEU;50;8;0;0;rx;none;B;N;0;")
             .arg(casterPort)});
    str2str->setProcessChannelMode(QProcess::MergedChannels);
    str2str->start();
    if (!str2str->waitForStarted(5000)) return false;
    for (int i = 0; i < 100; ++i) {
      QTcpSocket probe;
      probe.connectToHost(QStringLiteral("127.0.0.1"), casterPort);
      if (probe.waitForConnected(100)) return true;
      QTest::qWait(50);
    }
    return false;
  }

  void stopCaster() {
    if (str2str && str2str->state() != QProcess::NotRunning) {
      str2str->kill();
      str2str->waitForFinished(5000);
    }
  }

 private slots:
  void initTestCase() {
    program = QStandardPaths::findExecutable(QStringLiteral("str2str"));
    if (program.isEmpty()) QSKIP("str2str (Debian package rtklib) is not installed");
    QFile file(QString::fromLatin1(recordingPath));
    if (!file.open(QIODevice::ReadOnly)) QSKIP("recording bend-2020-01.rtcm2 is missing");
    feeder = std::make_unique<TestCaster>();
    feeder->setConnectScript(TestCaster::paced(file.readAll(), 256, 50));
    casterPort = TestCaster::refusedPort();
    QVERIFY(startCaster());
  }

  void cleanupTestCase() { stopCaster(); }

  void casterStoppedAndRestarted() {
    QSettings settings;
    settings.setValue(QStringLiteral("obsRate"), QStringLiteral("0.1 Hz"));
    settings.setValue(QStringLiteral("adviseFail"), 1);
    settings.setValue(QStringLiteral("adviseReco"), 1);

    QUrl url(QStringLiteral("//127.0.0.1/BEND0"));
    url.setPort(casterPort);
    url.setUserName(QStringLiteral("ntripuser"));
    url.setPassword(QStringLiteral("secret"));
    GetThreadProbe thread(url, "RTCM_2", "", "", "no", 0);
    thread.setTimeOut(1000);
    AcceleratedClock clock(60, QDateTime::currentDateTimeUtc());
    thread.setMonitorClock(&clock);
    thread.setBackoffWait([](int seconds) { return zeqWait::sleep(seconds * 100); });
    StreamEvents events(thread);
    thread.start();

    QVERIFY(events.waitFor("Get Data: BEND0 in RTCM 2.x format"));
    QVERIFY(events.waitForBytesAfter("Get Data", 3));

    stopCaster();
    QVERIFY(events.waitFor(", reconnecting"));
    QVERIFY(events.waitFor("BEND0: Failure threshold exceeded, outage since ", 1, 15000));

    QVERIFY(startCaster());
    QVERIFY(events.waitFor("BEND0: Recovery threshold exceeded, outage ended ", 1, 15000));
    QVERIFY(events.waitForBytesAfter("outage ended", 3));
    zeqWait::requestStop(&thread);
    QVERIFY(thread.wait(5000));

    QCOMPARE(events.count("Get Data"), 1);  // the decoder is kept
    QVERIFY(events.count("BEND0: Socket not connected, reconnecting") +
                events.count("BEND0: Data Timeout, reconnecting") >= 1);
    QCOMPARE(events.count("outage since"), 1);
    QCOMPARE(events.count("outage ended"), 1);
  }
};

ZEQ_TEST_MAIN(TestGetThreadRunStr2str)
#include "test_getThreadRunStr2str.moc"
