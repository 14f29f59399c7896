// Against a real NTRIP caster: RTKLIB's str2str on 127.0.0.1 serving a
// recorded RTCM 3 stream with an account. The stream is accepted and its
// bytes reach the decoder unchanged; a wrong account takes the refusal path.
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include "decoders/raw/zeqZeroDecoder.h"
#include "support/GetThreadProbe.h"
#include "support/TestCaster.h"
#include "support/ZeqTestMain.h"

namespace {
const char* recordingPath = ZEQ_DATA_DIR "/rtcm3/gras-2011-03-01.rtcm3";
}

class TestNtripStr2str : public QObject {
  Q_OBJECT
  QTemporaryDir rinexDir;
  QByteArray recording;
  std::unique_ptr<TestCaster> feeder;  // plays the recording to str2str
  QProcess str2str;
  quint16 casterPort = 0;

  QUrl streamUrl(const QString& password) const {
    QUrl url(QStringLiteral("//127.0.0.1/GRAS0"));
    url.setPort(casterPort);
    url.setUserName(QStringLiteral("ntripuser"));
    url.setPassword(password);
    return url;
  }

 private slots:
  void initTestCase() {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("str2str"));
    if (program.isEmpty()) QSKIP("str2str (Debian package rtklib) is not installed");
    QFile file(QString::fromLatin1(recordingPath));
    if (!file.open(QIODevice::ReadOnly)) QSKIP("recording gras-2011-03-01.rtcm3 is missing");
    recording = file.readAll();
    QSettings().setValue(QStringLiteral("rnxPath"), rinexDir.path());

    // str2str reads files in large blocks; a paced source makes it a live
    // stream that a client can join at any time.
    feeder = std::make_unique<TestCaster>();
    feeder->setConnectScript(TestCaster::paced(recording, 256, 10));

    casterPort = TestCaster::refusedPort();
    const QString out = QStringLiteral("ntripc://ntripuser:secret@:%1/GRAS0:GRAS0;RTCM 3;1004;2;GPS;ZEQNET;DEU;50;8;0;0;rx;none;B;N;0;")
                            .arg(casterPort);
    str2str.setProgram(program);
    str2str.setArguments({QStringLiteral("-in"),
                          QStringLiteral("tcpcli://127.0.0.1:%1").arg(feeder->port()),
                          QStringLiteral("-out"), out});
    str2str.setProcessChannelMode(QProcess::MergedChannels);
    str2str.start();
    QVERIFY(str2str.waitForStarted(5000));

    // Ready once it listens and its input has reached it.
    bool listening = false;
    for (int i = 0; i < 100 && !listening; ++i) {
      QTcpSocket probe;
      probe.connectToHost(QStringLiteral("127.0.0.1"), casterPort);
      listening = probe.waitForConnected(100);
      if (!listening) QTest::qWait(50);
    }
    QVERIFY2(listening, str2str.readAll().constData());
    QVERIFY(feeder->waitForConnections(1, 5000));
  }

  void cleanupTestCase() {
    if (str2str.state() != QProcess::NotRunning) {
      str2str.kill();
      str2str.waitForFinished(5000);
    }
  }

  void streamBytesUnchanged() {
    GetThreadProbe thread(streamUrl(QStringLiteral("secret")), "ZERO", "", "", "no", 0);
    QSignalSpy spy(&thread, &zeqGetThread::newMessage);
    QCOMPARE(thread.initRun(), 0);
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0).at(0).toByteArray(), QByteArray("Get Data: GRAS0 in original format"));

    // What follows the answer line goes to the decoder as it comes.
    auto* decoder = dynamic_cast<zeqZeroDecoder*>(thread.streamDecoder());
    QVERIFY(decoder);
    QTcpSocket* socket = thread.connection();
    qint64 passed = 0;
    std::vector<std::string> errors;
    for (int i = 0; i < 200 && passed < 6000; ++i) {
      if (socket->bytesAvailable() == 0) socket->waitForReadyRead(100);
      const QByteArray bytes = socket->readAll();
      if (bytes.isEmpty()) continue;
      QCOMPARE(decoder->decode(bytes.constData(), static_cast<int>(bytes.size()), errors), 0);
      passed += bytes.size();
    }
    QVERIFY(passed >= 6000);

    QFile raw(decoder->currentFileName());
    QVERIFY(raw.open(QIODevice::ReadOnly));
    const QByteArray received = raw.readAll();
    QCOMPARE(received.size(), passed);
    // The client joins a stream that loops over the recording.
    QVERIFY((recording + recording).contains(received));
  }

  void wrongPasswordIsRefused() {
    GetThreadProbe thread(streamUrl(QStringLiteral("wrong")), "ZERO", "", "", "no", 0);
    QSignalSpy spy(&thread, &zeqGetThread::newMessage);
    QCOMPARE(thread.initRun(), 1);
    QCOMPARE(spy.size(), 1);
    const QByteArray message = spy.at(0).at(0).toByteArray();
    QVERIFY2(message.startsWith("GRAS0: Caster Response: HTTP/1.0 401 Unauthorized\r\n"),
             message.constData());
    QVERIFY(message.contains("          Adjust User-ID and Password Register, see\n          "));
    QVERIFY(!thread.streamDecoder());
  }
};

ZEQ_TEST_MAIN(TestNtripStr2str)
#include "test_ntripStr2str.moc"
