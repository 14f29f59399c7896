// The Add Mountpoints dialog with large source tables from a local test
// caster (offscreen platform): "Get table" until the rows are shown, and OK
// with every row selected. Counters: wall time of each step, the longest
// stall of the main thread's event loop meanwhile (a 1 ms timer's longest
// gap; the window reacts to nothing for that long), the rows and the growth
// of the resident memory while the table is shown.
#include <benchmark/benchmark.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>

#include "gui/zeqTableDlg.h"
#include "support/TestCaster.h"

namespace {

// Records of about 90 bytes each: 175,000 of them fill a table close to
// the 16 MiB bound.
QByteArray records(int count) {
  QByteArray out;
  out.reserve(qsizetype(count) * 96);
  for (int i = count - 1; i >= 0; --i) {
    out += "STR;M" + QByteArray::number(100000 + i) +
           ";Town;RTCM 3;1004(1),1019(60);2;GPS;NETX;AUT;47.07;15.49;0;0;rx;none;B;N;2400;misc\r\n";
  }
  return out;
}

double residentMiB() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
  }
  return 0;
}

// The longest gap between the runs of a 1 ms timer of the main thread.
class StallWatch {
 public:
  StallWatch() {
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [this] {
      longest = qMax(longest, clock.restart());
    });
  }
  void start() {
    longest = 0;
    clock.start();
    timer.start(1);
  }
  qint64 stop() {
    timer.stop();
    return qMax(longest, clock.elapsed());
  }

 private:
  QTimer timer;
  QElapsedTimer clock;
  qint64 longest = 0;
};

struct Dialog {
  std::unique_ptr<zeqTableDlg> dialog = std::make_unique<zeqTableDlg>(nullptr);
  QAbstractItemView* table = dialog->findChild<QAbstractItemView*>(QStringLiteral("sourceTableWidget"));
  qsizetype entries = 0;

  Dialog() {
    QObject::connect(dialog.get(), &zeqTableDlg::newMountPoints, [this](QStringList* list) {
      entries = list->size();
      delete list;
    });
    dialog->show();
  }
  int rows() const { return table->model()->rowCount(); }

  // Get table; true once rows rows are shown.
  bool fetch(quint16 port, int rows) {
    dialog->findChild<QComboBox*>(QStringLiteral("casterHostBox"))->setEditText(TestCaster::host());
    dialog->findChild<QLineEdit*>(QStringLiteral("casterPortEdit"))->setText(QString::number(port));
    dialog->findChild<QPushButton*>(QStringLiteral("buttonGetTable"))->click();
    QElapsedTimer waited;
    waited.start();
    while (this->rows() < rows && waited.elapsed() < 120000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return this->rows() == rows;
  }
};

// Get table until the rows are shown.
void showTable(benchmark::State& state) {
  const int count = int(state.range(0));
  TestCaster caster;
  caster.setScript("/", TestCaster::sourceTable(records(count)));
  StallWatch watch;
  double stall = 0, grown = 0;
  for (auto _ : state) {
    const double before = residentMiB();
    QElapsedTimer wall;
    wall.start();
    auto d = std::make_unique<Dialog>();
    watch.start();
    if (!d->fetch(caster.port(), count)) {
      state.SkipWithError("the rows were not shown");
      return;
    }
    state.SetIterationTime(wall.elapsed() / 1000.0);
    stall = qMax(stall, double(watch.stop()));
    grown = qMax(grown, residentMiB() - before);
    d.reset();
    QCoreApplication::processEvents();
  }
  state.counters["rows"] = count;
  state.counters["stall_ms"] = stall;
  state.counters["rss_growth_MiB"] = grown;
}

// OK with every row selected, after the table was shown.
void acceptSelected(benchmark::State& state) {
  const int count = int(state.range(0));
  TestCaster caster;
  caster.setScript("/", TestCaster::sourceTable(records(count)));
  StallWatch watch;
  double stall = 0;
  qsizetype entries = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto d = std::make_unique<Dialog>();
    if (!d->fetch(caster.port(), count)) {
      state.SkipWithError("the rows were not shown");
      return;
    }
    d->table->selectAll();
    QCoreApplication::processEvents();
    watch.start();
    state.ResumeTiming();
    QElapsedTimer wall;
    wall.start();
    d->dialog->findChild<QPushButton*>(QStringLiteral("buttonOK"))->click();
    QCoreApplication::processEvents();
    state.SetIterationTime(wall.elapsed() / 1000.0);
    stall = qMax(stall, double(watch.stop()));
    entries = d->entries;
    state.PauseTiming();
    d.reset();
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
  if (entries != count) state.SkipWithError("not every selected row became an entry");
  state.counters["rows"] = count;
  state.counters["stall_ms"] = stall;
}

}  // namespace

BENCHMARK(showTable)->Arg(50000)->Arg(175000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(acceptSelected)->Arg(12500)->Arg(50000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // The dialog reads and writes its caster keys: in a store of its own.
  QTemporaryDir store;
  QSettings::setDefaultFormat(QSettings::IniFormat);
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, store.path());
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
