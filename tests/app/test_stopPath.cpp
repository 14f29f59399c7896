// The end of a run, as a user meets it: Ctrl-C in the middle of an offline
// conversion or of live streams, and the end of offline data. Whatever the
// moment, the program exits 0 with complete files, and the RINEX file, the
// ASCII file and the synchronised port hold the same observations.
#include <QtTest>
#include <QtEndian>
#include <atomic>
#include <csignal>
#include <cstring>
#include <memory>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "core/gpsTime.h"
#include "support/DemoRecording.h"
#include "support/LiveRtcm3.h"
#include "support/PortReader.h"
#include "support/TestCaster.h"
#include "support/ZeqProcess.h"

namespace {
using Keys = QSet<QString>;

// Epoch (to the millisecond) and satellite.
QString epochText(const QDateTime& t) { return t.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz ")); }
const int kEpochTextSize = 24;

QString key(int week, double seconds, char sys, int prn) {
  const QDateTime t = gpsWeekToDateTime(week, 0).addMSecs(std::llround(seconds * 1000));
  return epochText(t) + QLatin1Char(sys) + QString::number(prn).rightJustified(2, QLatin1Char('0'));
}

QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Epoch and satellite of every observation record of a RINEX 3 file; count
// gets the number of records (a key seen twice counts twice).
Keys rinexKeys(const QByteArray& text, int& count) {
  Keys keys;
  count = 0;
  QString epoch;
  bool header = true;
  for (const QByteArray& line : text.split('\n')) {
    if (header) {
      header = !line.contains("END OF HEADER");
      continue;
    }
    if (line.startsWith("> ")) {
      const QList<QByteArray> f = line.mid(2).simplified().split(' ');
      if (f.size() < 6) continue;
      const QDateTime t(QDate(f[0].toInt(), f[1].toInt(), f[2].toInt()),
                        QTime(f[3].toInt(), f[4].toInt()), Qt::UTC);
      epoch = epochText(t.addMSecs(std::llround(f[5].toDouble() * 1000)));
    } else if (line.size() > 3 && QByteArray("GRS").contains(line[0]) && !epoch.isEmpty()) {
      keys.insert(epoch + QString::fromLatin1(line.left(3)));
      ++count;
    }
  }
  return keys;
}

// The ASCII file's observation lines: station, satellite, week, seconds, ...
Keys asciiKeys(const QByteArray& text, int& count) {
  Keys keys;
  count = 0;
  for (const QByteArray& line : text.split('\n')) {
    const QList<QByteArray> f = line.simplified().split(' ');
    if (f.size() < 4 || f[0] == "BEGEPOCH" || f[0] == "ENDEPOCH") continue;
    keys.insert(key(f[2].toInt(), f[3].toDouble(), f[1][0], f[1].mid(1).toInt()));
    ++count;
  }
  return keys;
}

// The synchronised port's epochs: "BEGEPOCH", 136-byte records, "ENDEPOCH".
// Only whole epochs count.
Keys portKeys(const QByteArray& bytes, int& count) {
  Keys keys;
  count = 0;
  int pos = bytes.indexOf("BEGEPOCH");
  while (pos >= 0) {
    const int end = bytes.indexOf("ENDEPOCH", pos + 8);
    if (end < 0) break;
    for (int r = pos + 8; r + 136 <= end; r += 136) {
      const char* p = bytes.constData() + r;
      quint64 bits = qFromLittleEndian<quint64>(p + 40);
      double seconds;
      std::memcpy(&seconds, &bits, 8);
      keys.insert(key(qFromLittleEndian<qint32>(p + 36), seconds, p[25],
                      qFromLittleEndian<qint32>(p + 28)));
      ++count;
    }
    pos = bytes.indexOf("BEGEPOCH", end + 8);
  }
  return keys;
}

// What a port client got from the moment it was connected on: every ASCII
// epoch from its first whole epoch to the end.
Keys tailFrom(const Keys& all, const Keys& client) {
  if (client.isEmpty()) return {};
  const QString first = *std::min_element(client.cbegin(), client.cend());
  const QString firstEpoch = first.left(kEpochTextSize);
  Keys tail;
  for (const QString& k : all) {
    if (k.left(kEpochTextSize) >= firstEpoch) tail.insert(k);
  }
  return tail;
}

QString onlyFile(const QString& dir, const QString& pattern) {
  const QStringList files = QDir(dir).entryList({pattern}, QDir::Files);
  return files.size() == 1 ? QDir(dir).filePath(files[0]) : QString();
}

void configure(ZeqProcess& zeq, quint16 syncPort) {
  QDir().mkpath(zeq.homeFile("rinex"));
  auto s = zeq.settings();
  s->setValue("rnxPath", zeq.homeFile("rinex"));
  s->setValue("rnxIntr", "1 day");
  s->setValue("rnxV3", 2);
  s->setValue("outFile", zeq.homeFile("obs.txt"));
  s->setValue("outPort", syncPort);
  s->setValue("waitTime", 1);
  s->setValue("logFile", zeq.homeFile("zeq.log"));
}

// The three outputs of a finished run hold the same observations; the port
// client has every epoch from its first one on.
void compareOutputs(ZeqProcess& zeq, const PortReader& client, bool clientFromStart) {
  const QString rinex = onlyFile(zeq.homeFile("rinex"), "*O");
  QVERIFY2(!rinex.isEmpty(), "no RINEX observation file");
  const QByteArray rinexText = readFile(rinex);
  QVERIFY2(rinexText.endsWith(">                              4  1\nEND OF FILE\n"),
           rinexText.right(200).constData());
  const QByteArray asciiText = readFile(zeq.homeFile("obs.txt"));
  QCOMPARE(asciiText.count("BEGEPOCH\n"), asciiText.count("ENDEPOCH\n"));
  QVERIFY(asciiText.endsWith("ENDEPOCH\n"));

  int nRinex = 0, nAscii = 0, nPort = 0;
  const Keys fromRinex = rinexKeys(rinexText, nRinex);
  const Keys fromAscii = asciiKeys(asciiText, nAscii);
  QVERIFY(client.waitClosed(5000));
  const Keys fromPort = portKeys(client.data(), nPort);
  QVERIFY(nRinex > 0);
  QCOMPARE(nRinex, fromRinex.size());
  QCOMPARE(nAscii, fromAscii.size());
  QCOMPARE(nPort, fromPort.size());
  QCOMPARE(fromAscii.size(), fromRinex.size());
  QVERIFY(fromAscii == fromRinex);
  if (clientFromStart) {
    QCOMPARE(fromPort.size(), fromAscii.size());
    QVERIFY(fromPort == fromAscii);
  } else {
    const Keys tail = tailFrom(fromAscii, fromPort);
    QVERIFY2(!tail.isEmpty(), "the port client got no epoch");
    QCOMPARE(fromPort.size(), tail.size());
    QVERIFY(fromPort == tail);
  }
}

// Until the program has taken the port client (its log says so).
bool waitForClientTaken(ZeqProcess& zeq, int timeoutMs = 20000) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < timeoutMs) {
    if (readFile(zeq.homeFile("zeq.log")).contains("New Connection # 1")) return true;
    QThread::msleep(5);
  }
  return false;
}

// An offline conversion whose input is a pipe the test writes: the program
// waits for a writer, so the port client is connected and taken before the
// first epoch.
struct PipedConversion {
  ZeqProcess zeq;
  const quint16 port = freeTestPort();
  std::unique_ptr<PortReader> client;
  QFile pipe;

  bool begin() {
    configure(zeq, port);
    const QString input = zeq.homeFile("DEMO0010.rtcm3");
    if (::mkfifo(QFile::encodeName(input).constData(), 0600) != 0) return false;
    zeq.start({"--file", input, "--format", "RTCM_3", "--date", "2008-12-01", "--time", "10:00:00"});
    if (!zeq.waitForListening(port)) return false;
    client = std::make_unique<PortReader>(port);
    if (!client->waitConnected()) return false;
    pipe.setFileName(input);
    return pipe.open(QIODevice::WriteOnly | QIODevice::Unbuffered) && waitForClientTaken(zeq);
  }
};

bool waitForFileSize(const QString& dir, const QString& pattern, qint64 bytes, int timeoutMs) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < timeoutMs) {
    const QString f = onlyFile(dir, pattern);
    if (!f.isEmpty() && QFileInfo(f).size() >= bytes) return true;
    QThread::msleep(5);
  }
  return false;
}

}  // namespace

class TestStopPath : public QObject {
  Q_OBJECT
 private slots:
  void ctrlCDuringOfflineConversion_data();
  void ctrlCDuringOfflineConversion();
  void portClientGetsEveryEpochOfAnOfflineConversion();
  void ctrlCWhileAnOfflinePipeIsSilent();
  void stopSignalWithLiveStreams_data();
  void stopSignalWithLiveStreams();
  void floodingCastersDoNotGrowMemory();
};

void TestStopPath::ctrlCDuringOfflineConversion_data() {
  QTest::addColumn<qint64>("rinexBytes");
  QTest::newRow("first epochs") << qint64(1);
  QTest::newRow("after 200 kB of RINEX") << qint64(200000);
  QTest::newRow("after 2 MB of RINEX") << qint64(2000000);
}

void TestStopPath::ctrlCDuringOfflineConversion() {
  QFETCH(qint64, rinexBytes);
  ZeqProcess zeq;
  const quint16 port = freeTestPort();
  configure(zeq, port);
  // The input is a pipe that never ends before Ctrl-C: the recording, then
  // bytes that hold no message, until the program has stopped. However fast
  // the conversion, Ctrl-C comes while it reads.
  const QString input = zeq.homeFile("DEMO0010.rtcm3");
  QVERIFY(::mkfifo(QFile::encodeName(input).constData(), 0600) == 0);
  std::signal(SIGPIPE, SIG_IGN);  // the program's end closes the pipe
  std::atomic<bool> stopWriting{false};
  std::thread writer([&input, &stopWriting] {
    // Not blocking while the program has not opened its end: it may never.
    int fd = -1;
    while (fd < 0 && !stopWriting) {
      fd = ::open(QFile::encodeName(input).constData(), O_WRONLY | O_NONBLOCK);
      if (fd < 0) QThread::msleep(5);
    }
    if (fd < 0) return;
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    const QByteArray recording = demoRecording(40000);
    const QByteArray filler(65536, '\0');
    for (qint64 done = 0; done < recording.size() && !stopWriting;) {
      const ssize_t n = ::write(fd, recording.constData() + done, size_t(recording.size() - done));
      if (n <= 0) break;
      done += n;
    }
    while (!stopWriting && ::write(fd, filler.constData(), size_t(filler.size())) > 0) {
    }
    ::close(fd);
  });
  zeq.start({"--file", input, "--format", "RTCM_3", "--date", "2008-12-01", "--time", "10:00:00"});
  QVERIFY(zeq.waitForListening(port));
  PortReader client(port);
  QVERIFY(waitForClientTaken(zeq));
  const bool grown = waitForFileSize(zeq.homeFile("rinex"), "*O", rinexBytes, 20000);
  zeq.interrupt();
  const bool finished = zeq.waitForFinished(20000);
  stopWriting = true;
  writer.join();
  QVERIFY(grown);
  QVERIFY(finished);
  QVERIFY(zeq.exitedNormally());
  QCOMPARE(zeq.exitCode(), 0);
  const QByteArray out = zeq.standardOutput();
  QVERIFY2(out.contains("Program Interrupted by Ctrl-C\nzeqApp::slotQuit\n"), out.constData());
  QVERIFY2(!out.contains("no more data"), "the conversion ended before Ctrl-C");
  compareOutputs(zeq, client, false);
}

void TestStopPath::portClientGetsEveryEpochOfAnOfflineConversion() {
  PipedConversion run;
  QVERIFY(run.begin());
  const int epochs = 20000;
  const QByteArray recording = demoRecording(epochs);
  for (qint64 done = 0; done < recording.size();) {
    const qint64 n = run.pipe.write(recording.constData() + done, recording.size() - done);
    QVERIFY(n > 0);
    done += n;
  }
  run.pipe.close();
  QVERIFY(run.zeq.waitForFinished(60000));
  QCOMPARE(run.zeq.exitCode(), 0);
  QVERIFY(run.zeq.standardOutput().contains("no more data"));
  compareOutputs(run.zeq, *run.client, true);
  int n = 0;
  QCOMPARE(portKeys(run.client->data(), n).size(), epochs * 8);
}

// The writer of the input pipe keeps it open and sends nothing more: Ctrl-C
// still ends the run at once, with every epoch read written everywhere.
void TestStopPath::ctrlCWhileAnOfflinePipeIsSilent() {
  PipedConversion run;
  QVERIFY(run.begin());
  const int epochs = 200;
  const QByteArray recording = demoRecording(epochs);
  QCOMPARE(run.pipe.write(recording), qint64(recording.size()));
  // The last epoch waits for a later one, which does not come.
  QVERIFY2(run.client->waitForCount("ENDEPOCH", epochs - 1, 20000), "what the pipe gave waits for more");
  run.zeq.interrupt();
  QVERIFY(run.zeq.waitForFinished(5000));
  QVERIFY(run.zeq.exitedNormally());
  QCOMPARE(run.zeq.exitCode(), 0);
  const QByteArray out = run.zeq.standardOutput();
  QVERIFY2(out.contains("Program Interrupted by Ctrl-C\nzeqApp::slotQuit\n"), out.constData());
  QVERIFY(!out.contains("no more data"));
  QVERIFY2(!readFile(run.zeq.homeFile("zeq.log")).contains("did not stop"), "the read of the pipe held the stop");
  compareOutputs(run.zeq, *run.client, true);
  int n = 0;
  QCOMPARE(portKeys(run.client->data(), n).size(), epochs * 8);
}

// Ctrl-C, a service manager's SIGTERM and a closed terminal's SIGHUP end the
// run alike.
void TestStopPath::stopSignalWithLiveStreams_data() {
  QTest::addColumn<int>("signalNumber");
  QTest::addColumn<QByteArray>("firstLine");
  QTest::newRow("Ctrl-C") << int(SIGINT) << QByteArray("Program Interrupted by Ctrl-C\n");
  QTest::newRow("SIGTERM") << int(SIGTERM) << QByteArray("Program Interrupted by SIGTERM\n");
  QTest::newRow("SIGHUP") << int(SIGHUP) << QByteArray("Program Interrupted by SIGHUP\n");
}

void TestStopPath::stopSignalWithLiveStreams() {
  QFETCH(int, signalNumber);
  QFETCH(QByteArray, firstLine);
  ::TestCaster caster;
  ::TestCaster::Script live;
  live.steps << ::TestCaster::Step{"ICY 200 OK\r\n", 0};
  for (const QByteArray& f : liveRtcm3Epochs(300)) live.steps << ::TestCaster::Step{f, 200};
  caster.setScript("/LIVE0", live);
  caster.setScript("/", ::TestCaster::sourceTable(
                            "STR;LIVE0;LIVE0;RTCM 3;1004;2;GPS;ZEQNET;DEU;50;8;0;0;rx;none;B;N;0;"));
  ZeqProcess zeq;
  const quint16 port = freeTestPort();
  configure(zeq, port);
  zeq.settings()->setValue(
      "mountPoints", QStringList{caster.streamUrl("LIVE0", "user", "secret").toString() +
                                 " RTCM_3 50.0 8.0 no"});
  zeq.start({"-nw"});
  QVERIFY(zeq.waitForListening(port));
  PortReader client(port);
  QVERIFY(client.waitConnected());
  QVERIFY(waitForClientTaken(zeq));
  QVERIFY(client.waitForCount("ENDEPOCH", 3, 20000));
  zeq.sendSignal(signalNumber);
  QVERIFY(zeq.waitForFinished(20000));
  QVERIFY(zeq.exitedNormally());
  QCOMPARE(zeq.exitCode(), 0);
  const QByteArray out = zeq.standardOutput();
  QVERIFY2(out.contains(firstLine + "zeqApp::slotQuit\n"), out.constData());
  compareOutputs(zeq, client, false);
}

void TestStopPath::floodingCastersDoNotGrowMemory() {
  // Bytes without a single frame, as fast as the program takes them.
  QByteArray noise(64 * 1024, '\0');
  for (int i = 0; i < noise.size(); ++i) noise[i] = char((i * 7919 + i / 13) & 0x7f);
  ::TestCaster caster;
  ::TestCaster::Script flood = ::TestCaster::icy();
  flood.flood = noise;
  caster.setDefaultScript(flood);
  ZeqProcess zeq;
  QStringList entries;
  for (int i = 0; i < 4; ++i)
    entries << caster.streamUrl(QStringLiteral("FLOOD%1").arg(i)).toString() + " RTCM_3 50.0 8.0 no";
  zeq.settings()->setValue("mountPoints", entries);
  zeq.settings()->setValue("logFile", zeq.homeFile("zeq.log"));
  zeq.start({"-nw"});
  QVERIFY(caster.waitForConnections(4, 10000));
  qint64 highest = 0;
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < 30000) {
    highest = std::max(highest, zeq.residentKiB());
    QThread::msleep(250);
  }
  QVERIFY(caster.bytesSent() > 4 * 1024 * 1024);
  zeq.interrupt();
  QVERIFY(zeq.waitForFinished(20000));
  QCOMPARE(zeq.exitCode(), 0);
  // A sanitizer build keeps freed memory in quarantine and shadows all of it.
#ifdef ZEQ_SANITIZED
  const qint64 boundKiB = 400 * 1024;
#else
  const qint64 boundKiB = 100 * 1024;
#endif
  QVERIFY2(highest < boundKiB, qPrintable(QStringLiteral("resident %1 KiB").arg(highest)));
}

QTEST_GUILESS_MAIN(TestStopPath)
#include "test_stopPath.moc"
