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
#include "support/Str2strCaster.h"
#include "support/TestCaster.h"
#include "support/ZeqTestMain.h"
#include "support/Peers.h"

namespace {
const char* recordingPath = ZEQ_DATA_DIR "/rtcm3/gras-2011-03-01.rtcm3";
}

class TestNtripStr2str : public QObject {
  Q_OBJECT
  QTemporaryDir rinexDir;
  // Filled once in initTestCase and then only read, as the bytes the caster serves and the
  // reference for what the client received.
  QByteArray recording;
  Str2strCaster caster{QStringLiteral("GRAS0"),
                       QStringLiteral("RTCM 3;1004;2;GPS;ZEQNET;DEU;50;8;0;0;rx;none;B;N;0;")};

  QUrl streamUrl(const QString& password) const { return caster.streamUrl(password); }

 private slots:
  // A missing str2str program or recording is handled by ZEQ_NEED before anything is started. The
  // rnxPath setting is written before any stream thread exists and points at a temporary
  // directory, which goes away with the test object.
  void initTestCase() {
    ZEQ_NEED(!Str2strCaster::program().isEmpty(), "str2str (Debian package rtklib)");
    QFile file(QString::fromLatin1(recordingPath));
    ZEQ_NEED(file.open(QIODevice::ReadOnly), recordingPath);
    recording = file.readAll();
    QSettings().setValue(QStringLiteral("rnxPath"), rinexDir.path());
    Str2strCaster::Feed feed;
    feed.bytes = recording;
    QString why;
    QVERIFY2(caster.start(feed, &why), qPrintable(why));
    // str2str has to fetch the recording from this source first; until it has connected there, a
    // client would have no stream bytes to read.
    QVERIFY(caster.source().waitForConnections(1, 5000));
  }

  void streamBytesUnchanged() {
    GetThreadProbe thread(streamUrl(QStringLiteral("secret")), "ZERO", "", "", "no", 0);
    QSignalSpy spy(&thread, &zeqGetThread::newMessage);
    // initRun is called directly and the thread is never started, so the test itself can read the
    // socket and feed the decoder below.
    QCOMPARE(thread.initRun(), zeqGetThread::Ready);
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0).at(0).toByteArray(), QByteArray("Get Data: GRAS0 in original format"));

    // What follows the answer line goes to the decoder as it comes.
    auto* decoder = dynamic_cast<zeqZeroDecoder*>(thread.streamDecoder());
    QVERIFY(decoder);
    QTcpSocket* socket = thread.connection();
    qint64 passed = 0;
    std::vector<std::string> errors;
    // At most 200 rounds of up to 100 ms each, about 20 s, so a stream that dries up fails the
    // check after the loop instead of hanging.
    for (int i = 0; i < 200 && passed < 6000; ++i) {
      // Stream bytes may already sit in the socket's buffer after initRun, and waitForReadyRead
      // would wait for new ones; so it is called only when the buffer is empty.
      if (socket->bytesAvailable() == 0) socket->waitForReadyRead(100);
      const QByteArray bytes = socket->readAll();
      if (bytes.isEmpty()) continue;
      QCOMPARE(decoder->decode(bytes.constData(), static_cast<int>(bytes.size()), errors), 0);
      passed += bytes.size();
    }
    QVERIFY(passed >= 6000);

    // The decoder is still alive here, so the comparison also needs each decode call to have got
    // its bytes out to the file.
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
    // The refusal ends in GiveUp with a single message, and no decoder is left behind for a stream
    // that never began.
    QCOMPARE(thread.initRun(), zeqGetThread::GiveUp);
    QCOMPARE(spy.size(), 1);
    const QByteArray message = spy.at(0).at(0).toByteArray();
    QVERIFY2(message.startsWith("GRAS0: Caster Response: HTTP/1.0 401 Unauthorized          "),
             message.constData());
    QVERIFY(message.contains("          Adjust User-ID and Password Register, see          "));
    QVERIFY(!thread.streamDecoder());
  }
};

ZEQ_TEST_MAIN(TestNtripStr2str)
#include "test_ntripStr2str.moc"
