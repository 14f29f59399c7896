/*
 * Runs the caster against a local test server and against clients of its own ports, from reading
 * the stream list to writing epochs. Observations go in through newObs(), wait until a newer
 * second releases theirs, and come out as binary images on the synchronised port and as text in
 * the ASCII file, while the unsynchronised port sends them without that wait. The caster's sockets
 * live in the test's thread, so its event loop has to turn while a test waits for bytes. Settings
 * are the shared state: they are cleared before each test and must be written before the caster
 * that reads them is built.
 */
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>
#include <QtEndian>
#include <cstring>

#include "app/zeqApp.h"
#include "app/zeqCaster.h"
#include "core/gpsTime.h"
#include "stream/zeqGetThread.h"
#include "support/CorrectionFrames.h"
#include "support/GetThreadProbe.h"
#include "support/TestCaster.h"
#include "support/ZeqTestMain.h"
#include "support/PortReader.h"

namespace {
// The satellite system stays at the default of t_obs, which the port test expects to read back as
// 'G'. Code and phase carry the satellite number, so a mixed-up record shows in its values:
// satellite 5 gives C1 = 20000005.
t_obs makeObs(int prn, double seconds, int week = 1508) {
  t_obs obs;
  obs.obsData.satNum = prn;
  obs.obsData.GPSWeek = week;
  obs.obsData.GPSWeeks = seconds;
  obs.obsData.C1 = 20000000.0 + prn;
  obs.obsData.L1 = 1.5e8 + prn;
  obs.obsData.SNR1 = 7;
  return obs;
}

// Reads from a socket until the bytes hold `count` occurrences of a marker.
QByteArray readUntil(QTcpSocket& s, const QByteArray& marker, int count, int timeoutMs = 5000) {
  // On a timeout the bytes received so far are returned, and the caller's comparison then fails.
  // Whole reads are kept, so the result can run past the last marker.
  QByteArray data;
  QElapsedTimer timer;
  timer.start();
  // Processing events lets the caster's sockets, which share this thread, accept and send;
  // blocking in waitForReadyRead() alone would leave them idle.
  while (data.count(marker) < count && timer.elapsed() < timeoutMs) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    s.waitForReadyRead(20);
    data += s.readAll();
  }
  return data;
}

// The fields of one observation image that the tests compare; the others are not decoded.
struct Record {
  QByteArray station;
  char sys;
  int prn, week;
  double seconds, c1, l1;
  int snr1;
};

// Decodes one 136-byte observation image by fixed offsets, in little-endian order whatever the
// host uses. The image must be complete, because nothing here checks its length and the last field
// read ends at byte 132.
Record parseImage(const QByteArray& image) {
  Record r;
  const char* p = image.constData();
  // The name occupies at most 21 bytes from offset 4 and ends at a zero byte if shorter; the bound
  // stops the search at offset 25, where the system letter stands.
  r.station = QByteArray(p + 4, int(strnlen(p + 4, 21)));
  r.sys = p[25];
  r.prn = qFromLittleEndian<qint32>(p + 28);
  r.week = qFromLittleEndian<qint32>(p + 36);
  auto dbl = [p](int off) {
    // The integer is read in the right byte order first and its bits are then copied into the
    // double, which avoids an unaligned or wrongly typed access.
    const quint64 bits = qFromLittleEndian<quint64>(p + off);
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
  };
  r.seconds = dbl(40);
  r.c1 = dbl(48);
  r.l1 = dbl(80);
  r.snr1 = qFromLittleEndian<qint32>(p + 128);
  return r;
}

// A stream that takes longer to end than a stop waits for it.
class SlowToStopStream : public GetThreadProbe {
 public:
  using GetThreadProbe::GetThreadProbe;

 protected:
  // Sleeps without looking at any stop request, so it is still running when the bounded stop,
  // checked against 1500 ms, gives up on it.
  void run() override { QThread::msleep(1600); }
};

}  // namespace

class TestZeqCaster : public QObject {
  Q_OBJECT
  QTemporaryDir dir;
  // Texts of newMessage from casters passed to collect(); init() empties the list so that a test
  // cannot match a line of an earlier one.
  QList<QByteArray> messages;

  void collect(zeqCaster& caster) {
    connect(&caster, &zeqCaster::newMessage, this, [this](QByteArray m) { messages << m; });
  }

 private slots:
  // Qt Test calls this before each test function, and before each data row. A waitTime of 1 is
  // what the epoch tests count on: an observation of second s releases the seconds up to s - 1.
  void init() {
    messages.clear();
    QSettings s;
    s.clear();
    s.setValue("waitTime", 1);
  }

  void firstRereadDelay_data() {
    QTest::addColumn<QTime>("now");
    QTest::addColumn<QString>("interval");
    QTest::addColumn<qint64>("delay");
    QTest::addColumn<int>("period");
    // The next full minute is only 15 s away, below the smallest delay of 30 s. The following row
    // has 40 s left and keeps them.
    QTest::newRow("1 min, raised to 30 s") << QTime(10, 58, 45) << "1 min" << qint64(30000) << 60;
    QTest::newRow("1 min") << QTime(10, 59, 20) << "1 min" << qint64(40000) << 60;
    QTest::newRow("1 hour to midnight") << QTime(23, 20) << "1 hour" << qint64(40 * 60000) << 3600;
    // The daily delay runs to the last millisecond of the day, so noon gives 43200000 - 1. The
    // last row would have about 10 s left and is raised to 30 s.
    QTest::newRow("1 day") << QTime(12, 0) << "1 day" << qint64(43199999) << 86400;
    QTest::newRow("anything else daily") << QTime(23, 59, 50) << "" << qint64(30000) << 86400;
  }
  void firstRereadDelay() {
    QFETCH(QTime, now);
    QFETCH(QString, interval);
    QFETCH(qint64, delay);
    QFETCH(int, period);
    int p = 0;
    // The delay covers the first reread alone; the period for the later ones comes back in seconds
    // through the third argument.
    QCOMPARE(zeqCaster::firstRereadDelayMs(now, interval, p), delay);
    QCOMPARE(p, period);
  }

  void streamListStartsAndStopsStreamsByUrl() {
    ::TestCaster ntrip;
    ntrip.setDefaultScript(::TestCaster::icy("x"));
    const QString a = ntrip.streamUrl("AAAA0").toString() + " ZERO 50.0 8.0 no";
    const QString b = ntrip.streamUrl("BBBB0").toString() + " ZERO 50.0 8.0 no";
    QSettings s;
    // The repeated URL and the entry that is no stream are left out, and surplus fields are
    // ignored, so four entries give two streams.
    s.setValue("mountPoints", QStringList{a, a, "garbage", b + " extra-field-ignored"});
    zeqCaster caster("", 0);
    collect(caster);
    QList<zeqGetThread*> read;
    connect(&caster, &zeqCaster::mountPointsRead, this, [&](QList<zeqGetThread*> t) { read = t; });
    caster.slotReadMountPoints();
    QCOMPARE(caster.staIDs(), (QList<QByteArray>{"AAAA0", "BBBB0"}));
    QCOMPARE(read.size(), 2);
    QVERIFY(messages.contains("Configuration read: 2 stream(s)"));

    // A changed format keeps the stream; a removed entry stops its stream.
    s.setValue("mountPoints", QStringList{ntrip.streamUrl("AAAA0").toString() + " RTCM_3"});
    QElapsedTimer timer;
    timer.start();
    caster.slotReadMountPoints();
    QVERIFY(timer.elapsed() < 2000);
    QCOMPARE(caster.staIDs(), QList<QByteArray>{"AAAA0"});
    QCOMPARE(read.size(), 1);
    QCOMPARE(read[0]->format(), QByteArray("ZERO"));
    QVERIFY(messages.contains("Configuration read: 1 stream(s)"));
  }

  // An entry with a URL but no format gets no stream. The entry for Y has both and does, so one
  // short entry does not stop the reading of the next.
  void shortEntriesDoNotCrash() {
    QSettings().setValue("mountPoints", QStringList{"//u:p@127.0.0.1:1/X", "//u:p@127.0.0.1:1/Y RTCM_3"});
    zeqCaster caster("", 0);
    caster.slotReadMountPoints();
    QCOMPARE(caster.staIDs(), QList<QByteArray>{"Y"});
  }

  void asciiFileAndPortsCarryTheEpochs() {
    const quint16 syncPort = freeTestPort();
    const quint16 usyncPort = freeTestPort();
    QSettings().setValue("outUPort", usyncPort);
    // The unsynchronised port is not a constructor argument, so the application must have reread
    // its setting before the caster is built.
    zeqApp::rereadSettings();
    const QString ascii = dir.filePath("obs.txt");
    auto* caster = new zeqCaster(ascii, syncPort);
    collect(*caster);
    QTcpSocket sync, usync;
    sync.connectToHost(QHostAddress::LocalHost, syncPort);
    usync.connectToHost(QHostAddress::LocalHost, usyncPort);
    QVERIFY(sync.waitForConnected(3000));
    QVERIFY(usync.waitForConnected(3000));
    // A connected client may still be waiting to be accepted. Observations given before the caster
    // knows both clients could miss them.
    QTRY_VERIFY(messages.contains("New Connection # 1"));
    QTRY_VERIFY(messages.contains("New Connection (usync) # 1"));

    caster->newObs("ABCD0", true, makeObs(5, 122400.0));
    caster->newObs("XYZ1", true, makeObs(7, 122400.2));
    caster->newObs("ABCD0", true, makeObs(5, 122402.0));  // writes second 122400

    const QByteArray syncBytes = readUntil(sync, "ENDEPOCH", 1);
    QVERIFY(syncBytes.startsWith("BEGEPOCH"));
    // Two images between two markers of 8 bytes: 8 + 272 + 8 = 288 bytes.
    QCOMPARE(syncBytes.size(), 8 + 2 * 136 + 8);
    const Record first = parseImage(syncBytes.mid(8, 136));
    const Record second = parseImage(syncBytes.mid(8 + 136, 136));
    QCOMPARE(first.station, QByteArray("XYZ1"));  // newest first within a second
    QCOMPARE(first.prn, 7);
    QCOMPARE(first.seconds, 122400.2);
    QCOMPARE(second.station, QByteArray("ABCD0"));
    QCOMPARE(second.sys, 'G');
    QCOMPARE(second.week, 1508);
    QCOMPARE(second.c1, 20000005.0);
    QCOMPARE(second.l1, 1.5e8 + 5);
    QCOMPARE(second.snr1, 7);

    const QByteArray usyncBytes = readUntil(usync, "BEGOBS", 3);
    // Each observation is sent on its own, without waiting for its second to be complete, so all
    // three are here although 122402 is still held back from the other port.
    QCOMPARE(usyncBytes.size(), 3 * (6 + 136));
    QCOMPARE(parseImage(usyncBytes.mid(6, 136)).station, QByteArray("ABCD0"));

    // A late observation still reaches the unsynchronised port; the log says so.
    QSettings().setValue("outFile", ascii);
    zeqApp::rereadSettings();
    // Second 122399 lies before 122400, which has already been written, so it can no longer take
    // its place in the ordered output.
    caster->newObs("LATE0", true, makeObs(9, 122399.0));
    QVERIFY(messages.contains("Station LATE0: old epoch 122399 thrown away"));
    QCOMPARE(readUntil(usync, "BEGOBS", 1).size(), 6 + 136);

    // Ending the caster writes the epoch it still holds.
    delete caster;
    QFile f(ascii);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    // Four lines for second 122400 and three for 122402, plus the empty piece after the final line
    // break. The late observation adds none.
    QCOMPARE(lines.size(), 8);
    QCOMPARE(lines[0], QByteArray("BEGEPOCH"));
    QVERIFY(lines[1].startsWith("XYZ1 G07 1508 122400.2000000   20000007.000"));
    QVERIFY(lines[2].startsWith("ABCD0 G05 1508 122400.0000000"));
    QVERIFY(lines[2].endsWith(" 7 0"));
    QCOMPARE(lines[3], QByteArray("ENDEPOCH"));
    QCOMPARE(lines[4], QByteArray("BEGEPOCH"));
    QVERIFY(lines[5].startsWith("ABCD0 G05 1508 122402.0000000"));
    QCOMPARE(lines[6], QByteArray("ENDEPOCH"));
  }

  void streamThatStopsLateIsDeletedOnceEnded() {
    auto* caster = new zeqCaster("", 0);
    auto* slow = new SlowToStopStream(QUrl("//127.0.0.1:1/SLOW0"), "ZERO", "", "", "no", 0);
    bool destroyed = false;
    connect(slow, &QObject::destroyed, this, [&] { destroyed = true; });
    // From here on the caster looks after the stream; the test holds the pointer but must not
    // delete it.
    caster->addStreamThread(slow);
    QElapsedTimer timer;
    timer.start();
    caster->stopAll();
    QVERIFY(timer.elapsed() < 1500);  // the stop's own bound
    QVERIFY(!destroyed);
    delete caster;
    // No event loop runs any more at the end of a program: the late stream
    // is still waited for and deleted.
    QCOMPARE(zeqCaster::waitForLateStreams(5000), 0);
    // Returns the number of streams still not ended, so 0 means the late one is gone and its
    // destroyed signal has been seen.
    QVERIFY(destroyed);
    QCOMPARE(zeqCaster::waitForLateStreams(0), 0);
  }

  void readerKeepsReceivingBesideAStalledClient() {
    const quint16 syncPort = freeTestPort();
    zeqCaster caster("", syncPort);
    QTcpSocket stalled, reader;
    // A socket that buffers one byte soon stops taking data from the system, so the bytes for this
    // client pile up on the sending side.
    stalled.setReadBufferSize(1);
    stalled.connectToHost(QHostAddress::LocalHost, syncPort);
    reader.connectToHost(QHostAddress::LocalHost, syncPort);
    QVERIFY(stalled.waitForConnected(3000));
    QVERIFY(reader.waitForConnected(3000));
    QTest::qWait(100);
    qint64 received = 0;
    const int epochs = 12000;  // about 8 MiB, well past the cap
    for (int e = 0; e < epochs; ++e) {
      for (int prn = 1; prn <= 4; ++prn) caster.newObs("ABCD0", prn == 1, makeObs(prn, 100000.0 + e));
      // Draining the reader every 50 epochs keeps it from becoming a slow client itself.
      if (e % 50 == 0) {
        QCoreApplication::processEvents();
        received += reader.readAll().size();
      }
    }
    received += readUntil(reader, "ENDEPOCH", 0, 200).size();
    QElapsedTimer t;
    t.start();
    // The last epoch has no newer second to release it, so one less is expected. Each has two
    // 8-byte markers and four images, 560 bytes in all.
    const qint64 expected = qint64(epochs - 1) * (16 + 4 * 136);
    while (received < expected && t.elapsed() < 10000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      reader.waitForReadyRead(20);
      received += reader.readAll().size();
    }
    QCOMPARE(received, expected);
  }

  // An epoch of thousands of streams is larger than the port's cap (4 MiB):
  // a client that reads gets every epoch and is never dropped for its size.
  void readerGetsEpochsLargerThanTheCap() {
    const quint16 syncPort = freeTestPort();
    zeqCaster caster("", syncPort);
    collect(caster);
    PortReader reader(syncPort);
    QVERIFY(reader.waitConnected());
    QTRY_VERIFY(messages.contains("New Connection # 1"));
    const int stations = 32000;  // 4.35 MB an epoch
    const int epochs = 3;
    std::vector<QByteArray> names;
    for (int i = 0; i < stations; ++i) names.push_back("S" + QByteArray::number(i));
    // One round more than the epochs expected: round e = 3 only serves to release the third epoch.
    // In round 0 nothing is released yet, and the wait for 0 end markers is over at once.
    for (int e = 0; e <= epochs; ++e) {
      for (int i = 0; i < stations; ++i) caster.newObs(names[i], true, makeObs(1 + i % 32, 100000.0 + e));
      // Epochs come a second apart: the reader takes one before the next.
      // The event loop runs meanwhile, as in the program: what the kernel
      // did not take at once goes from there.
      QTRY_VERIFY2_WITH_TIMEOUT(reader.data().count("ENDEPOCH") >= e,
                                messages.join('|').right(400).constData(), 30000);
    }
    // 32000 images of 136 bytes and the markers make 4352016 bytes, above the cap of 4194304.
    const qint64 block = 8 + qint64(stations) * 136 + 8;
    QCOMPARE(reader.data().size(), epochs * block);
    for (const QByteArray& m : messages) QVERIFY2(!m.contains("dropped"), m.constData());
  }

  // A repeated mountpoint is renumbered (ABCD0 twice gives ABCD1) and a
  // third stream's mountpoint is ABCD1 itself: the two ABCD1 streams each
  // keep a correction file of their own, with every line of their stream.
  void coincidingStationsKeepTheirCorrectionFiles() {
    setClock(QStringLiteral("2009-01-23T10:00:00"));
    const QString corr = dir.filePath(QStringLiteral("coinciding"));
    QDir().mkpath(corr);
    auto lines = [](int iod) {
      QByteArray bytes;
      // Four messages one second apart, starting at 468000 s of the GPS week, which is Friday
      // 10:00 like the clock set above. The iod tells later which script a line came from.
      for (int i = 0; i < 4; ++i) bytes += frame(4056, 468000 + i, {{5, iod, 5.291, 1.201, -1.964, 0.821}});
      return bytes;
    };
    ::TestCaster ntrip;
    ntrip.setScript("/ABCD0", ::TestCaster::icy(lines(11)));
    ntrip.setScript("/ABCD1", ::TestCaster::icy(lines(22)));
    QSettings s;
    s.setValue("corrPath", corr);
    s.setValue("corrIntr", "1 day");
    // The first two URLs differ in one argument, so they count as two streams instead of a
    // repeated entry. Both are served the script with iod 11.
    s.setValue("mountPoints",
               QStringList{ntrip.streamUrl("ABCD0", "a", "x").toString() + " RTCM_3",
                           ntrip.streamUrl("ABCD0", "b", "x").toString() + " RTCM_3",
                           ntrip.streamUrl("ABCD1").toString() + " RTCM_3"});
    auto* caster = new zeqCaster("", 0);
    caster->slotReadMountPoints();
    QVERIFY(ntrip.waitForConnections(3));
    auto contents = [&corr] {
      QMap<QString, QByteArray> files;
      for (const QFileInfo& f : QDir(corr).entryInfoList(QDir::Files)) {
        QFile file(f.filePath());
        if (file.open(QIODevice::ReadOnly)) files.insert(f.fileName(), file.readAll());
      }
      return files;
    };
    // Counts the files that hold all 4 lines. Waiting for 3 of them ensures that the caster is not
    // deleted while lines are still on their way.
    auto complete = [&] {
      int whole = 0;
      for (const QByteArray& text : contents()) whole += text.count('\n') == 4 ? 1 : 0;
      return whole;
    };
    QTRY_COMPARE_WITH_TIMEOUT(complete(), 3, 5000);
    delete caster;
    clearOfflineClock();

    const QMap<QString, QByteArray> files = contents();
    // 23 January is day 023. ABCD0 gives ABCD00230.09C, the first ABCD1 stream to open its file
    // gets the plain name and the other one the suffix _2.
    QCOMPARE(files.keys(), (QStringList{"ABCD00230.09C", "ABCD10230.09C", "ABCD10230_2.09C"}));
    QVERIFY(files.value("ABCD00230.09C").contains(" G05    11 "));
    // Which of the two ABCD1 streams opened its file first is up to them.
    QStringList iods;
    for (const QString& name : {QStringLiteral("ABCD10230.09C"), QStringLiteral("ABCD10230_2.09C")}) {
      const QByteArray text = files.value(name);
      const QString iod = text.contains(" G05    11 ") ? "11" : text.contains(" G05    22 ") ? "22" : "?";
      // All 4 lines must carry the same iod; a file shared by both streams would mix 11 and 22.
      QCOMPARE(text.count(" G05    " + iod.toLatin1() + " "), 4);
      iods << iod;
    }
    // Sorting removes the dependence on which stream was first, so the check is that each of the
    // two files belongs to a different stream.
    iods.sort();
    QCOMPARE(iods, (QStringList{"11", "22"}));
  }
};

ZEQ_TEST_MAIN(TestZeqCaster)
#include "test_caster.moc"
