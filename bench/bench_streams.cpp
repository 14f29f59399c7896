// Many 1 Hz streams from one local caster into the program running without a
// window, with the synchronised port, the ASCII file and RINEX files on.
// Measured over a steady window once every stream delivers: CPU time of the
// program per stream-second, resident memory per stream and the delay from
// the caster's send of an epoch to its complete block on the synchronised
// port. ZEQ_BENCH_WINDOW_S overrides the window length (seconds);
// ZEQ_BENCH_ASCII=0 leaves the ASCII file off and ZEQ_BENCH_RINEX=0 the
// RINEX files (to see what they cost). fds is the most descriptors the
// program held in the window. The start-up is watched too: blocks
// of the streams started so far keep coming while the rest start (up_
// counters); after the window the caster pauses for a few seconds and the
// program's CPU while every stream waits is idle_cores. Afterwards, for the
// same streams from the same caster and the same window: the floor
// (stream_floor: one thread a stream, one blocking read and one append of
// the bytes to a file a pass, nothing else; the floor_ counters), then as a
// peer as many RTKLIB str2str processes, each writing its stream to a file
// (the str2str_ counters; ZEQ_BENCH_PEER_MAX caps the rows it runs in: one
// process a stream, thousands are too many). ZEQ_BENCH_PEER=0 leaves both
// out.
// stall_ms_max is the longest the program's main thread stayed busy
// (running, waiting for a CPU or in the kernel) without a break in the
// window; up_stall_ms_max the same from the first block on the synchronised
// port until every stream delivers (the streams start meanwhile), and
// first_stall_ms_max before that block (the program's own start, the list's
// first read). The sync client must get every epoch:
// up_epochs_missing counts the epochs sent while the streams start that
// never came as a block, epochs_missing those of the window, sync_drops its
// reconnections. ZEQ_BENCH_STREAMS replaces
// the rows' stream counts by one. A stream may hold four descriptors with
// RINEX files (its file and the skeleton's download beside its wake-up and
// connection), two without: a row that the descriptor limit cannot hold
// with RINEX files runs without them (rinex=0).
#include <benchmark/benchmark.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QHash>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "ChildProcess.h"
#include "core/gpsTime.h"
#include "support/Rtcm3TestEncoder.h"

namespace {

const double kSpeedOfLight = 299792458.0;
const int kWaitTime = 1;       // waitTime setting, seconds
const int kVariants = 22;      // distinct epoch layouts, 10 to 20 satellites
// Streams start 0.1 s apart: the time-out is that and a margin.
double upTimeoutS(int streams) { return 0.1 * streams + 120; }

// One epoch of a stream: a synchronous 1004 with the GPS satellites and a
// closing 1012 with the GLONASS ones, ranges drifting with time.
QByteArray epochBytes(int variant, qint64 second) {
  const int total = 10 + variant % 11;
  const int gpsCount = (total * 3 + 4) / 5;
  const int gloCount = total - gpsCount;
  const double lambda1 = kSpeedOfLight / 1575.42e6;
  const double lambda2 = kSpeedOfLight / 1227.60e6;
  const double drift = double(second % 7200);
  std::vector<Rtcm3TestEncoder::Satellite> gps;
  for (int i = 0; i < gpsCount; ++i) {
    const int prn = 1 + (variant * 3 + i * 5) % 32;
    const double range = 20.1e6 + 0.9e6 * (prn % 5) + 210e3 * i + 480.0 * drift * (i % 2 ? 1 : -1);
    gps.push_back(Rtcm3TestEncoder::satelliteFromMeasurements(
        prn, range, range / lambda1 + 0.3, lambda1, range + 2.4, range / lambda2 + 0.7, lambda2,
        47.0 - 0.5 * i, 40.0 - 0.5 * i));
  }
  std::vector<Rtcm3TestEncoder::Satellite> glo;
  for (int i = 0; i < gloCount; ++i) {
    const int slot = 1 + (variant * 2 + i * 7) % 24;
    const int k = slot % 14 - 7;
    const double l1 = kSpeedOfLight / (1602e6 + k * 562500.0);
    const double l2 = kSpeedOfLight / (1246e6 + k * 437500.0);
    const double range = 19.3e6 + 0.8e6 * (slot % 4) + 260e3 * i + 520.0 * drift * (i % 2 ? -1 : 1);
    Rtcm3TestEncoder::Satellite s = Rtcm3TestEncoder::satelliteFromMeasurements(
        slot, range, range / l1 + 0.2, l1, range + 3.1, range / l2 + 0.4, l2, 45.0 - 0.5 * i,
        38.0 - 0.5 * i, true);
    s.channel = k + 7;
    glo.push_back(s);
  }
  const QDate today = QDateTime::currentDateTimeUtc().date();
  const int leap = gpsUtcLeapSeconds(today.year(), today.month(), today.day());
  const qint64 gloDay = (((second % 86400) - leap + 10800) % 86400 + 86400) % 86400;
  QByteArray bytes =
      Rtcm3TestEncoder::gpsObservations(1004, std::uint32_t(second * 1000), true, gps, variant);
  bytes += Rtcm3TestEncoder::glonassObservations(1012, std::uint32_t(gloDay * 1000), false, glo,
                                                 variant);
  if (second % 10 == 0) {
    bytes += Rtcm3TestEncoder::referencePoint(4027893.8 + variant, 307045.6, 4919475.0, 0.1,
                                              variant);
    bytes += Rtcm3TestEncoder::antennaDescriptor(1008, "TRM29659.00", "12345", variant);
  }
  return bytes;
}

// The caster: answers "GET /STAnnn" with "ICY 200 OK" and then sends one
// epoch a second, at the start of each second of the system clock, to every
// stream; any other request gets a short source table. Own thread and loop.
class BenchCaster : public QThread {
 public:
  struct Sent {
    double start = 0;  // steady clock, seconds
    double end = 0;    // every stream's epoch handed to the kernel
    int streams = 0;
  };

  ~BenchCaster() override {
    quit();
    wait();
  }

  quint16 waitForPort() {
    std::unique_lock<std::mutex> lock(mutex);
    ready.wait_for(lock, std::chrono::seconds(10), [this] { return started; });
    return port;
  }
  // While paused the streams stay connected but get nothing.
  void setPaused(bool p) { paused = p; }
  int streamingClients() const {
    std::lock_guard<std::mutex> lock(mutex);
    return streaming;
  }
  std::map<qint64, Sent> sent() const {
    std::lock_guard<std::mutex> lock(mutex);
    return sends;
  }

 protected:
  void run() override {
    QTcpServer server;
    server.setListenBacklogSize(4096);
    const bool listening = server.listen(QHostAddress::LocalHost, 0);
    {
      std::lock_guard<std::mutex> lock(mutex);
      port = listening ? server.serverPort() : 0;
      started = true;
    }
    ready.notify_all();
    if (!listening) return;

    struct Client {
      QByteArray request;
      int stream = -1;
    };
    QHash<QTcpSocket*, Client> clients;
    std::vector<QTcpSocket*> streams;
    const QByteArray table =
        "SOURCETABLE 200 OK\r\nContent-Type: text/plain\r\n\r\n"
        "NET;BENCH;none;B;N;none;none;none;none;\r\nENDSOURCETABLE\r\n";

    auto onRead = [&](QTcpSocket* s) {
      Client& c = clients[s];
      const QByteArray in = s->readAll();
      if (c.stream >= 0) return;
      c.request += in;
      if (c.request.size() > 16384) {
        s->abort();
        return;
      }
      if (!c.request.contains("\r\n\r\n")) return;
      const QByteArray target = c.request.left(c.request.indexOf("\r\n")).split(' ').value(1);
      bool number = false;
      const int index = target.startsWith("/STA") ? target.mid(4).toInt(&number) : -1;
      if (number && index >= 0) {
        c.stream = index;
        s->write("ICY 200 OK\r\n");
        s->flush();
        streams.push_back(s);
        std::lock_guard<std::mutex> lock(mutex);
        streaming = int(streams.size());
      } else {
        s->write(table);
        s->disconnectFromHost();
      }
    };
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&]() {
      while (QTcpSocket* s = server.nextPendingConnection()) {
        clients.insert(s, Client());
        QObject::connect(s, &QTcpSocket::readyRead, s, [&onRead, s]() { onRead(s); });
        QObject::connect(s, &QTcpSocket::disconnected, s, [&, s]() {
          streams.erase(std::remove(streams.begin(), streams.end(), s), streams.end());
          clients.remove(s);
          {
            std::lock_guard<std::mutex> lock(mutex);
            streaming = int(streams.size());
          }
          s->deleteLater();
        });
      }
    });

    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    auto schedule = [&timer]() {
      timer.start(int(1000 - QDateTime::currentMSecsSinceEpoch() % 1000));
    };
    qint64 lastSecond = 0;
    QObject::connect(&timer, &QTimer::timeout, &timer, [&]() {
      int week = 0;
      double seconds = 0;
      currentGpsWeekAndSeconds(week, seconds);
      qint64 second = std::llround(seconds);
      if (qint64(week) * 604800 + second <= lastSecond) second = lastSecond + 1 - qint64(week) * 604800;
      lastSecond = qint64(week) * 604800 + second;
      if (paused) {
        schedule();
        return;
      }
      Sent sentNow;
      sentNow.start = bench::nowSeconds();
      QByteArray variants[kVariants];
      for (int v = 0; v < kVariants; ++v) variants[v] = epochBytes(v, second);
      // A failed write may drop a client from the list: walk a copy.
      const std::vector<QTcpSocket*> receivers = streams;
      for (QTcpSocket* s : receivers) {
        s->write(variants[clients.value(s).stream % kVariants]);
        s->flush();
      }
      sentNow.end = bench::nowSeconds();
      sentNow.streams = int(streams.size());
      {
        std::lock_guard<std::mutex> lock(mutex);
        sends[lastSecond] = sentNow;
      }
      schedule();
    });
    schedule();
    exec();
    timer.stop();
    for (QTcpSocket* s : clients.keys()) {
      s->disconnect();
      s->abort();
      delete s;
    }
  }

 private:
  mutable std::mutex mutex;
  std::condition_variable ready;
  std::atomic<bool> paused{false};
  bool started = false;
  quint16 port = 0;
  int streaming = 0;
  std::map<qint64, Sent> sends;
};

// A client of the synchronised port: splits the bytes into "BEGEPOCH",
// 136-byte records and "ENDEPOCH" and notes when each block was complete.
class SyncClient {
 public:
  struct Block {
    qint64 second = 0;  // week * 604800 + seconds of the first record
    double arrival = 0;
    int records = 0;
    int stations = 0;
  };

  ~SyncClient() { stop(); }

  void start(quint16 port, double connectTimeoutS) {
    worker = std::thread([this, port, connectTimeoutS]() { loop(port, connectTimeoutS); });
  }
  void stop() {
    stopRequested = true;
    if (worker.joinable()) worker.join();
  }
  bool connected() const { return isConnected; }
  // Times the program closed the connection.
  int drops() const { return dropCount; }
  std::vector<Block> blocks() const {
    std::lock_guard<std::mutex> lock(mutex);
    return done;
  }

 private:
  // Connects (again after a drop: the program drops a client that falls a
  // few MiB behind) until stopped.
  void loop(quint16 port, double connectTimeoutS) {
    const double giveUp = bench::nowSeconds() + connectTimeoutS;
    while (!stopRequested && (isConnected || bench::nowSeconds() < giveUp)) {
      const int fd = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in addr{};
      addr.sin_family = AF_INET;
      addr.sin_port = htons(port);
      addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        continue;
      }
      if (isConnected) ++dropCount;
      isConnected = true;
      readBlocks(fd);
      close(fd);
    }
  }

  void readBlocks(int fd) {
    std::string buffer;
    bool inBlock = false;
    Block block;
    std::set<std::string> stations;
    std::vector<char> chunk(1 << 20);
    while (!stopRequested) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      const ssize_t n = read(fd, chunk.data(), chunk.size());
      if (n <= 0) return;
      const double arrival = bench::nowSeconds();
      buffer.append(chunk.data(), std::size_t(n));
      std::size_t pos = 0;
      for (;;) {
        if (!inBlock) {
          const std::size_t begin = buffer.find("BEGEPOCH", pos);
          if (begin == std::string::npos) {
            pos = buffer.size() > 7 ? buffer.size() - 7 : 0;
            break;
          }
          pos = begin + 8;
          inBlock = true;
          block = Block();
          stations.clear();
        } else if (buffer.size() - pos >= 8 && buffer.compare(pos, 8, "ENDEPOCH") == 0) {
          pos += 8;
          inBlock = false;
          block.arrival = arrival;
          block.stations = int(stations.size());
          std::lock_guard<std::mutex> lock(mutex);
          done.push_back(block);
        } else if (buffer.size() - pos >= 136) {
          const char* r = buffer.data() + pos;
          std::int32_t week;
          double seconds;
          std::memcpy(&week, r + 36, 4);
          std::memcpy(&seconds, r + 40, 8);
          if (block.records++ == 0) block.second = qint64(week) * 604800 + std::llround(seconds);
          stations.insert(std::string(r + 4, strnlen(r + 4, 21)));
          pos += 136;
        } else {
          break;
        }
      }
      buffer.erase(0, pos);
    }
  }

  std::thread worker;
  std::atomic<bool> stopRequested{false};
  std::atomic<bool> isConnected{false};
  std::atomic<int> dropCount{0};
  mutable std::mutex mutex;
  std::vector<Block> done;
};

// Watches how long the program's main thread stays busy without a break:
// its state (/proc, task stat) sampled every 2 ms; a stretch of samples in
// which it runs, waits for a CPU or waits in the kernel (R, D) is one stall.
// (Its CPU time moves only at the scheduler's ticks: too coarse for this.)
class MainThreadWatch {
 public:
  ~MainThreadWatch() { stop(); }
  void start(pid_t pid) {
    worker = std::thread([this, pid]() { loop(pid); });
  }
  void stop() {
    stopRequested = true;
    if (worker.joinable()) worker.join();
  }
  // From here on a new longest: the one before is kept apart (once per
  // phase of the run).
  void mark(std::size_t phase) {
    std::lock_guard<std::mutex> lock(mutex);
    if (before.size() >= phase) return;
    before.push_back(longestS.exchange(0) * 1000);
  }
  double longestMs() const { return longestS * 1000; }
  // The longest of a phase that has ended, by its number (from 1).
  double longestBeforeMs(std::size_t phase) const {
    std::lock_guard<std::mutex> lock(mutex);
    return phase >= 1 && phase <= before.size() ? before[phase - 1] : 0;
  }

 private:
  // The state letter; 0 when the thread is gone.
  static char state(const std::string& path) {
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    return close == std::string::npos || close + 2 >= text.size() ? 0 : text[close + 2];
  }
  void loop(pid_t pid) {
    const std::string path = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/stat";
    double busySince = -1;
    while (!stopRequested) {
      const char s = state(path);
      const double now = bench::nowSeconds();
      if (s == 0 || s == 'Z') break;
      if (s == 'R' || s == 'D') {
        if (busySince < 0) busySince = now;
        longestS = std::max<double>(longestS, now - busySince);
      } else {
        busySince = -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  std::thread worker;
  std::atomic<bool> stopRequested{false};
  std::atomic<double> longestS{0};
  mutable std::mutex mutex;
  std::vector<double> before;
};

// What a peer of the program took for the same streams.
struct PeerFigures {
  bool measured = false;
  double cores = 0;
  double rssKiBPerStream = 0;
  int streaming = 0;
};

// Waits until n clients of the caster stream, then measures the processes'
// CPU and resident memory over the window, and stops them.
PeerFigures measurePeers(BenchCaster& caster, int n,
                         const std::vector<std::unique_ptr<bench::ChildProcess>>& peers,
                         double windowS) {
  PeerFigures figures;
  const double upStart = bench::nowSeconds();
  while (bench::nowSeconds() - upStart < 60 && caster.streamingClients() < n) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  figures.streaming = caster.streamingClients();
  std::this_thread::sleep_for(std::chrono::seconds(3));
  auto cpuOfAll = [&peers]() {
    double sum = 0;
    for (const auto& p : peers) sum += std::max(0.0, bench::processCpuSeconds(p->pid()));
    return sum;
  };
  const double t0 = bench::nowSeconds();
  const double cpu0 = cpuOfAll();
  long rssMaxKiB = 0;
  while (bench::nowSeconds() - t0 < windowS) {
    long rss = 0;
    for (const auto& p : peers) rss += std::max(0L, bench::processStatus(p->pid(), "VmRSS"));
    rssMaxKiB = std::max(rssMaxKiB, rss);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  }
  const double cpu1 = cpuOfAll();
  const double t1 = bench::nowSeconds();
  for (const auto& p : peers) kill(p->pid(), SIGTERM);
  for (const auto& p : peers) p->stop(SIGTERM, 5);
  figures.measured = true;
  figures.cores = (cpu1 - cpu0) / (t1 - t0);
  figures.rssKiBPerStream = double(rssMaxKiB) / n;
  return figures;
}

bool peersWanted() { return qEnvironmentVariable("ZEQ_BENCH_PEER") != QLatin1String("0"); }

// The peer: one str2str per stream, each writing its stream to a file.
PeerFigures runPeer(BenchCaster& caster, int n, quint16 casterPort, const QString& dir,
                    double windowS) {
  const std::string program = "/usr/bin/str2str";
  const int peerMax = qEnvironmentVariableIsSet("ZEQ_BENCH_PEER_MAX")
                          ? qEnvironmentVariableIntValue("ZEQ_BENCH_PEER_MAX")
                          : 2000;
  if (!peersWanted() || n > peerMax || access(program.c_str(), X_OK) != 0) return PeerFigures();
  QDir().mkpath(dir);
  std::vector<std::unique_ptr<bench::ChildProcess>> peers;
  for (int i = 0; i < n; ++i) {
    const QString mount = QStringLiteral("STA%1").arg(i, 3, 10, QLatin1Char('0'));
    auto p = std::make_unique<bench::ChildProcess>();
    const std::vector<std::string> args{
        "-in", QStringLiteral("ntrip://u:p@127.0.0.1:%1/%2").arg(casterPort).arg(mount).toStdString(),
        "-out", ("file://" + dir + "/" + mount + ".rtcm3").toStdString()};
    if (p->start(program, args, std::string(), "/dev/null")) peers.push_back(std::move(p));
  }
  return measurePeers(caster, n, peers, windowS);
}

// The floor: one process of plain threads, each one read and one append a
// pass, for the same streams.
PeerFigures runFloor(BenchCaster& caster, int n, quint16 casterPort, const QString& dir,
                     double windowS) {
  if (!peersWanted()) return PeerFigures();
  QDir().mkpath(dir);
  std::vector<std::unique_ptr<bench::ChildProcess>> process;
  process.push_back(std::make_unique<bench::ChildProcess>());
  if (!process.back()->start(ZEQ_FLOOR_BINARY,
                             {std::to_string(casterPort), std::to_string(n), dir.toStdString()},
                             std::string(), (dir + "/floor.out").toStdString())) {
    return PeerFigures();
  }
  return measurePeers(caster, n, process, windowS);
}

quint16 freePort() {
  QTcpServer probe;
  if (!probe.listen(QHostAddress::AnyIPv4, 0)) return 0;
  return probe.serverPort();
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, std::size_t(p * double(v.size() - 1) + 0.5))];
}

void writeSettings(const QString& home, int streams, quint16 casterPort, quint16 syncPort,
                   bool rinex) {
  QSettings s(home + "/.config/OKV/OKV_NTRIP_Client.conf", QSettings::IniFormat);
  QStringList mountPoints;
  for (int i = 0; i < streams; ++i) {
    mountPoints << QStringLiteral("//u:p@127.0.0.1:%1/STA%2 RTCM_3 50.0 8.0 no")
                       .arg(casterPort)
                       .arg(i, 3, 10, QLatin1Char('0'));
  }
  QDir(home).mkpath("rinex");
  s.setValue("mountPoints", mountPoints);
  s.setValue("outPort", syncPort);
  if (qEnvironmentVariable("ZEQ_BENCH_ASCII") != QLatin1String("0")) {
    s.setValue("outFile", home + "/zeq.txt");
  }
  if (rinex) s.setValue("rnxPath", home + "/rinex");
  s.setValue("rnxIntr", "15 min");
  s.setValue("rnxSkel", "SKL");
  s.setValue("waitTime", QString::number(kWaitTime));
  s.setValue("logFile", home + "/zeq.log");
  s.setValue("adviseFail", "15");
  s.setValue("adviseReco", "5");
  s.setValue("casterHostList", QStringList());
}

void streams(benchmark::State& state) {
  const int n = qEnvironmentVariableIsSet("ZEQ_BENCH_STREAMS") ? qEnvironmentVariableIntValue("ZEQ_BENCH_STREAMS")
                                                                : int(state.range(0));
  const double windowS =
      qEnvironmentVariableIsSet("ZEQ_BENCH_WINDOW_S") ? qEnvironmentVariableIntValue("ZEQ_BENCH_WINDOW_S") : 25;
  bench::raiseOpenFileLimit();

  for (auto _ : state) {
    QTemporaryDir home;
    BenchCaster caster;
    caster.start();
    const quint16 casterPort = caster.waitForPort();
    const quint16 syncPort = freePort();
    if (casterPort == 0 || syncPort == 0) {
      state.SkipWithError("no local port");
      return;
    }
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    const bool rinex = qEnvironmentVariable("ZEQ_BENCH_RINEX") != QLatin1String("0") &&
                       4.0 * n + 300 <= double(files.rlim_cur);
    writeSettings(home.path(), n, casterPort, syncPort, rinex);

    bench::ChildProcess zeq;
    if (!zeq.start(bench::zeqProgram(ZEQ_BINARY), {"-nw"}, home.path().toStdString(),
                   (home.path() + "/zeq.out").toStdString())) {
      state.SkipWithError("cannot start zeq");
      return;
    }
    MainThreadWatch mainThread;
    mainThread.start(zeq.pid());
    SyncClient client;
    client.start(syncPort, 30);

    // Up: every stream answered and a block from every station.
    const double upStart = bench::nowSeconds();
    double upAt = 0;
    while (bench::nowSeconds() - upStart < upTimeoutS(n) && zeq.running()) {
      const std::vector<SyncClient::Block> blocks = client.blocks();
      // The first block: the event loop runs, the streams are still starting.
      if (!blocks.empty()) mainThread.mark(1);
      if (caster.streamingClients() == n && !blocks.empty() && blocks.back().stations == n) {
        upAt = bench::nowSeconds();
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    if (upAt == 0) {
      const std::vector<SyncClient::Block> blocks = client.blocks();
      const std::string why = "not up after " + std::to_string(int(upTimeoutS(n))) +
                              " s: streams answered " + std::to_string(caster.streamingClients()) +
                              ", sync port " + (client.connected() ? "connected" : "not connected") +
                              ", blocks " + std::to_string(blocks.size()) + ", last block stations " +
                              std::to_string(blocks.empty() ? 0 : blocks.back().stations) +
                              (zeq.running() ? "" : ", zeq ended");
      zeq.stop(SIGINT, 20);
      client.stop();
      state.SkipWithError(why.c_str());
      return;
    }
    std::this_thread::sleep_for(std::chrono::seconds(5));  // files opened, skeleton asked for

    mainThread.mark(1);
    mainThread.mark(2);
    const double t0 = bench::nowSeconds();
    const double cpu0 = bench::processCpuSeconds(zeq.pid());
    long rssMaxKiB = 0;
    long threads = 0;
    long descriptors = 0;
    while (bench::nowSeconds() - t0 < windowS && zeq.running()) {
      rssMaxKiB = std::max(rssMaxKiB, bench::processStatus(zeq.pid(), "VmRSS"));
      threads = std::max(threads, bench::processStatus(zeq.pid(), "Threads"));
      descriptors = std::max(descriptors, bench::openDescriptors(zeq.pid()));
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    const double cpu1 = bench::processCpuSeconds(zeq.pid());
    const double t1 = bench::nowSeconds();
    mainThread.stop();
    // Blocks of the window's epochs come up to waitTime + 1 s later.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000 * (kWaitTime + 1) + 500));
    bool alive = zeq.running();

    // Every stream connected, nothing to read.
    caster.setPaused(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const double idle0 = bench::processCpuSeconds(zeq.pid());
    const double idleT0 = bench::nowSeconds();
    std::this_thread::sleep_for(std::chrono::seconds(4));
    const double idle1 = bench::processCpuSeconds(zeq.pid());
    const double idleCores = (idle1 - idle0) / (bench::nowSeconds() - idleT0);
    alive = alive && zeq.running();
    caster.setPaused(false);

    zeq.stop(SIGINT, 30);
    client.stop();
    const PeerFigures floorFigures =
        alive ? runFloor(caster, n, casterPort, home.path() + "/floor", windowS) : PeerFigures();
    const PeerFigures peer =
        alive ? runPeer(caster, n, casterPort, home.path() + "/str2str", windowS) : PeerFigures();
    caster.quit();
    caster.wait();
    if (!alive || cpu0 < 0 || cpu1 < 0) {
      state.SkipWithError("zeq ended during the window");
      return;
    }

    // Epochs sent inside the window, their blocks and delays.
    const std::map<qint64, BenchCaster::Sent> sent = caster.sent();
    std::map<qint64, SyncClient::Block> blockOf;
    const std::vector<SyncClient::Block> received = client.blocks();
    for (const SyncClient::Block& b : received) blockOf.emplace(b.second, b);
    const qint64 firstBlock = received.empty() ? 0 : received.front().second;
    std::vector<double> delays, afterTrigger, upDelays;
    int epochs = 0, missing = 0, upMissing = 0, stationsMin = n;
    for (const auto& [second, s] : sent) {
      // Start-up: a block for every epoch sent while the streams start,
      // on time, holds the event loop was never blocked.
      if (s.start >= upStart && s.start < upAt && s.streams > 0) {
        const auto b = blockOf.find(second);
        if (b != blockOf.end()) {
          upDelays.push_back((b->second.arrival - s.end) * 1000);
        } else if (!received.empty() && second > firstBlock) {
          ++upMissing;  // after the client's first block
        }
      }
      if (s.start < t0 || s.start > t1) continue;
      ++epochs;
      const auto b = blockOf.find(second);
      if (b == blockOf.end()) {
        ++missing;
        continue;
      }
      stationsMin = std::min(stationsMin, b->second.stations);
      delays.push_back((b->second.arrival - s.end) * 1000);
      // The epoch is written when the first observation of a later second
      // arrives; the send of that second started the write.
      const auto next = sent.find(second + kWaitTime);
      if (next != sent.end()) afterTrigger.push_back((b->second.arrival - next->second.start) * 1000);
    }
    state.SetIterationTime(t1 - t0);

    const double cpu = cpu1 - cpu0;
    state.counters["streams"] = n;
    state.counters["cores"] = cpu / (t1 - t0);
    state.counters["cpu_us_per_stream_s"] = cpu * 1e6 / (n * (t1 - t0));
    state.counters["rss_MiB"] = rssMaxKiB / 1024.0;
    state.counters["rss_KiB_per_stream"] = double(rssMaxKiB) / n;
    state.counters["threads"] = double(threads);
    state.counters["fds"] = double(descriptors);
    state.counters["fds_per_stream"] = double(descriptors) / n;
    state.counters["rinex"] = rinex ? 1 : 0;
    state.counters["epochs"] = epochs;
    state.counters["epochs_missing"] = missing;
    state.counters["stations_min"] = delays.empty() ? 0 : stationsMin;
    state.counters["delay_ms_p50"] = percentile(delays, 0.5);
    state.counters["delay_ms_max"] = delays.empty() ? 0 : *std::max_element(delays.begin(), delays.end());
    state.counters["over_wait_ms_max"] =
        delays.empty() ? 0 : *std::max_element(delays.begin(), delays.end()) - kWaitTime * 1000.0;
    state.counters["trigger_ms_p50"] = percentile(afterTrigger, 0.5);
    state.counters["trigger_ms_max"] =
        afterTrigger.empty() ? 0 : *std::max_element(afterTrigger.begin(), afterTrigger.end());
    state.counters["up_s"] = upAt - upStart;
    state.counters["up_blocks"] = double(upDelays.size());
    state.counters["up_epochs_missing"] = upMissing;
    state.counters["stall_ms_max"] = mainThread.longestMs();
    state.counters["first_stall_ms_max"] = mainThread.longestBeforeMs(1);
    state.counters["up_stall_ms_max"] = mainThread.longestBeforeMs(2);
    state.counters["up_delay_ms_p50"] = percentile(upDelays, 0.5);
    state.counters["up_delay_ms_max"] =
        upDelays.empty() ? 0 : *std::max_element(upDelays.begin(), upDelays.end());
    state.counters["idle_cores"] = idleCores;
    state.counters["sync_drops"] = client.drops();
    state.counters["exit_code"] = zeq.exitCode();
    if (floorFigures.measured) {
      state.counters["floor_cores"] = floorFigures.cores;
      state.counters["floor_rss_KiB_per_stream"] = floorFigures.rssKiBPerStream;
      state.counters["floor_streaming"] = floorFigures.streaming;
    }
    if (peer.measured) {
      state.counters["str2str_cores"] = peer.cores;
      state.counters["str2str_rss_KiB_per_stream"] = peer.rssKiBPerStream;
      state.counters["str2str_streaming"] = peer.streaming;
    }
  }
}

}  // namespace

BENCHMARK(streams)->Arg(100)->Arg(200)->Arg(500)->Arg(1000)->Arg(5000)->Iterations(1)->UseManualTime()->Unit(
    benchmark::kSecond);

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
