// The caster's first read of a long stream list (the start of a run without
// a window): the settings read, every entry parsed, repeated mountpoints
// numbered, and a thread made and started per stream (each then waits for
// its turn to connect, to a port where nothing listens). One mountpoint in
// ten is listed twice, on another account. No RINEX directory, so that a
// stream holds two descriptors. The streams are made in slices from the
// event loop (the read shares the first): first_turn_ms is the read's own
// call, all_started_ms the time until the last stream is started, and
// longest_block_ms the longest the event loop did not turn meanwhile.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>

#include "app/zeqCaster.h"
#include "core/zeqDescriptors.h"
#include "stream/zeqGetThread.h"
#include "support/StreamThreads.h"
#include "support/TestCaster.h"

namespace {

QStringList streamList(int n, quint16 port) {
  QStringList entries;
  const QString caster = QStringLiteral("@127.0.0.1:%1/").arg(port);
  for (int i = 0; entries.size() < n; ++i) {
    const QString mount = QStringLiteral("ST%1").arg(i, 3, 36, QLatin1Char('0')).toUpper() + QLatin1Char('0');
    entries << QStringLiteral("//user:pass") + caster + mount + QStringLiteral(" RTCM_3 50.09 8.66 no");
    if (i % 10 == 0 && entries.size() < n) {
      entries << QStringLiteral("//other:pass") + caster + mount + QStringLiteral(" RTCM_3 50.09 8.66 no");
    }
  }
  return entries;
}

void streamListRead(benchmark::State& state) {
  const int n = int(state.range(0));
  QSettings settings;
  settings.clear();
  settings.setValue(QStringLiteral("mountPoints"), streamList(n, TestCaster::refusedPort()));
  settings.setValue(QStringLiteral("waitTime"), 5);
  settings.sync();
  int started = 0;
  double firstTurnMs = 0;
  double allStartedMs = 0;
  double longestBlockMs = 0;
  for (auto _ : state) {
    zeqCaster caster(QString(), 0);
    bool read = false;
    QObject::connect(&caster, &zeqCaster::mountPointsRead, &caster, [&read] { read = true; });
    QElapsedTimer clock;
    qint64 lastTurnNs = 0;
    qint64 longestNs = 0;
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    ticks.setInterval(1);
    QObject::connect(&ticks, &QTimer::timeout, &ticks, [&] {
      const qint64 now = clock.nsecsElapsed();
      longestNs = std::max(longestNs, now - lastTurnNs);
      lastTurnNs = now;
    });
    clock.start();
    caster.slotReadMountPoints();
    firstTurnMs = double(clock.nsecsElapsed()) / 1e6;
    longestNs = clock.nsecsElapsed();
    lastTurnNs = longestNs;
    ticks.start();
    while (!read && clock.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    allStartedMs = double(clock.nsecsElapsed()) / 1e6;
    longestBlockMs = double(longestNs) / 1e6;
    ticks.stop();
    state.PauseTiming();
    started = caster.staIDs().size();
    caster.stopAll();
    // The next row starts once these threads are gone: thousands of them
    // still ending would be measured as its start.
    QElapsedTimer ending;
    ending.start();
    while (streamThreadCount() > 0 && ending.elapsed() < 30000) QThread::msleep(20);
    state.ResumeTiming();
  }
  state.counters["streams"] = n;
  state.counters["started"] = started;
  state.counters["first_turn_ms"] = firstTurnMs;
  state.counters["all_started_ms"] = allStartedMs;
  state.counters["longest_block_ms"] = longestBlockMs;
}

}  // namespace

BENCHMARK(streamListRead)->Arg(1000)->Arg(4000)->Arg(5000)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir settingsDir;
  QSettings::setDefaultFormat(QSettings::IniFormat);
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
  QCoreApplication::setOrganizationName(QStringLiteral("zeqbench"));
  QCoreApplication::setApplicationName(QStringLiteral("bench_streamList"));
  zeqDescriptors::raiseSoftLimit();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
