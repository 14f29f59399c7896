// The ASCII file's writer thread: every epoch given before it ends is in the
// file, whole and in order, also when the giver outruns the file; a failure
// is said once, from the writer's thread.
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <mutex>

#include "app/zeqAsciiRecord.h"
#include "app/zeqAsciiWriter.h"
#include "core/zeqOutputFile.h"

namespace {
std::vector<t_obs> epochOf(int second, int satellites) {
  std::vector<t_obs> epoch;
  for (int i = 0; i < satellites; ++i) {
    t_obs o;
    o.setStationId("ABCD0");
    o.obsData.satSys = 'G';
    o.obsData.satNum = 1 + i;
    o.obsData.GPSWeek = 2400;
    // The first epoch mixes 0.0 and -0.0 (written apart), the others share
    // their second.
    o.obsData.GPSWeeks = second == 0 && i % 2 ? -0.0 : double(second);
    o.obsData.C1 = 2.0e7 + 1000.0 * i + second;
    o.obsData.L1 = 1.1e8 + i;
    epoch.push_back(o);
  }
  return epoch;
}
}  // namespace

class TestAsciiWriter : public QObject {
  Q_OBJECT
 private slots:
  void everyEpochWholeAndInOrder() {
    QTemporaryDir dir;
    const QString path = dir.filePath("zeq.txt");
    QByteArray expected;
    {
      auto file = std::make_unique<zeqOutputFile>();
      QVERIFY(file->open(path, zeqOutputFile::Truncate));
      zeqAsciiWriter writer(std::move(file));
      QVERIFY(writer.isOpen());
      // Far more than may wait: the giver waits for the file, nothing is lost.
      for (int second = 0; second < 200; ++second) {
        const std::vector<t_obs> epoch = epochOf(second, 1 + second % 30);
        writer.write(epoch);
        expected += kBegEpoch + '\n';
        for (const t_obs& o : epoch) expected += asciiObservationLine(o.obsData) + '\n';
        expected += kEndEpoch + '\n';
      }
    }
    QFile written(path);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), expected);
  }

  void failureSaidOnce() {
    if (!QFile::exists("/dev/full")) QSKIP("no /dev/full");
    std::mutex mutex;
    QList<QByteArray> lines;
    {
      auto file = std::make_unique<zeqOutputFile>("zeqCaster: ");
      file->setLogSink([&](const QByteArray& line) {
        std::lock_guard<std::mutex> lock(mutex);
        lines << line;
      });
      QVERIFY(file->open("/dev/full", zeqOutputFile::Append));
      zeqAsciiWriter writer(std::move(file));
      for (int second = 0; second < 10; ++second) writer.write(epochOf(second, 5));
    }
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().startsWith("zeqCaster: cannot write /dev/full: "), lines.first());
  }

  void unopenedFileTakesNothing() {
    auto file = std::make_unique<zeqOutputFile>();
    file->refuse("no file");
    zeqAsciiWriter writer(std::move(file));
    QVERIFY(!writer.isOpen());
    writer.write(epochOf(1, 3));  // returns at once
  }
};

QTEST_GUILESS_MAIN(TestAsciiWriter)
#include "test_asciiWriter.moc"
