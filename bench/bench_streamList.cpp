// The caster's first read of a long stream list (the start of a run without
// a window): the settings read, every entry parsed, repeated mountpoints
// numbered, and a thread made and started per stream (each then waits for
// its turn to connect, to a port where nothing listens). One mountpoint in
// ten is listed twice, on another account. No RINEX directory, so that a
// stream holds four descriptors and 4000 fit a limit of 20000.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>

#include "app/zeqCaster.h"
#include "core/zeqDescriptors.h"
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
  for (auto _ : state) {
    zeqCaster caster(QString(), 0);
    caster.slotReadMountPoints();
    state.PauseTiming();
    started = caster.staIDs().size();
    caster.stopAll();
    state.ResumeTiming();
  }
  state.counters["streams"] = n;
  state.counters["started"] = started;
}

}  // namespace

BENCHMARK(streamListRead)->Arg(1000)->Arg(4000)->Iterations(1)->Unit(benchmark::kMillisecond);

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
