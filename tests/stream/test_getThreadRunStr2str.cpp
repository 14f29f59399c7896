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
#include "support/Str2strCaster.h"
#include "support/StreamEvents.h"
#include "support/TestCaster.h"
#include "support/ZeqTestMain.h"
#include "support/Peers.h"

namespace {
const char* recordingPath = ZEQ_DATA_DIR "/rtcm2/bend-2020-01.rtcm2";
}

class TestGetThreadRunStr2str : public QObject {
  Q_OBJECT
  Str2strCaster caster{QStringLiteral("BEND0"),
                       QStringLiteral("RTCM 2;18,19;2;GPS;ZEQNET;DEU;50;8;0;0;rx;none;B;N;0;")};

 private slots:
  void initTestCase() {
    ZEQ_NEED(!Str2strCaster::program().isEmpty(), "str2str (Debian package rtklib)");
    ZEQ_NEED(QFile::exists(QString::fromLatin1(recordingPath)), recordingPath);
    const Str2strCaster::Feed feed = Str2strCaster::recording(QString::fromLatin1(recordingPath), 50);
    QString why;
    QVERIFY2(caster.start(feed, &why), qPrintable(why));
  }

  void casterStoppedAndRestarted() {
    QSettings settings;
    settings.setValue(QStringLiteral("obsRate"), QStringLiteral("0.1 Hz"));
    settings.setValue(QStringLiteral("adviseFail"), 1);
    settings.setValue(QStringLiteral("adviseReco"), 1);

    GetThreadProbe thread(caster.streamUrl(), "RTCM_2", "", "", "no", 0);
    thread.setTimeOut(1000);
    AcceleratedClock clock(60, QDateTime::currentDateTimeUtc());
    thread.setMonitorClock(&clock);
    thread.setBackoffWait([](int seconds) { return zeqWait::sleep(seconds * 100); });
    StreamEvents events(thread);
    thread.start();

    QVERIFY(events.waitFor("Get Data: BEND0 in RTCM 2.x format"));
    QVERIFY(events.waitForBytesAfter("Get Data", 3));

    caster.stop();
    QVERIFY(events.waitFor(", reconnecting"));
    QVERIFY(events.waitFor("BEND0: Failure threshold exceeded, outage since ", 1, 15000));

    QVERIFY(caster.restart());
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
