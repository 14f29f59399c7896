// Offline: a recorded stream read to its end. The thread prints
// "no more data" and ends on its own, with no failure for the main thread
// to report, and the RINEX file of the recording is complete once the
// stream object is gone; an input that cannot be read ends the same way
// but leaves a failure.
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QtTest>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <unistd.h>

#include "core/gpsTime.h"
#include "support/GetThreadProbe.h"
#include "support/RinexChecker.h"
#include "support/StreamEvents.h"
#include "support/ZeqTestMain.h"
#include "support/Peers.h"

namespace {
const char* recording = ZEQ_DATA_DIR "/rtcm2/bend-2020-01.rtcm2";

// What the code in between writes to standard output.
class StdoutCapture {
 public:
  StdoutCapture() {
    file.open();
    std::fflush(stdout);
    saved = ::dup(1);
    ::dup2(file.handle(), 1);
  }
  QByteArray finish() {
    std::fflush(stdout);
    ::dup2(saved, 1);
    ::close(saved);
    QFile in(file.fileName());
    in.open(QIODevice::ReadOnly);
    return in.readAll();
  }

 private:
  QTemporaryFile file;
  int saved = -1;
};
}  // namespace

class TestGetThreadRunOffline : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    QSettings().clear();
    // The recording's epochs lie 2976 to 3004 s into an hour of January
    // 2020: the clock puts them into the hour at hand.
    setOfflineClock(QDateTime(QDate(2020, 1, 15), QTime(12, 50, 0), Qt::UTC));
  }

  void recordingToItsEnd() {
    ZEQ_NEED(QFile::exists(QString::fromLatin1(recording)), "recording bend-2020-01.rtcm2 is missing");
    QTemporaryDir rinexDir;
    QSettings().setValue(QStringLiteral("rnxPath"), rinexDir.path());
    auto thread = std::make_unique<GetThreadProbe>(QByteArray(recording), "RTCM_2");
    QCOMPARE(thread->staID(), QByteArray("bend"));
    QVERIFY(thread->offlineFailure().isEmpty());
    StreamEvents events(*thread);
    QSignalSpy finished(thread.get(), &QThread::finished);

    StdoutCapture out;
    thread->start();
    const bool ended = thread->wait(30000);
    const QByteArray printed = out.finish();
    QVERIFY(ended);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(printed, QByteArray("no more data\n"));
    QCOMPARE(thread->offlineFailure(), QByteArray());

    const qint64 size = QFileInfo(QString::fromLatin1(recording)).size();
    // What each pass read, at most 64 KiB; the pass that finds the end
    // reads nothing and reports nothing.
    QList<double> expectedCounts;
    for (qint64 left = size; left > 0; left -= 65536) expectedCounts << double(std::min<qint64>(left, 65536));
    QCOMPARE(events.byteCounts(), expectedCounts);
    QCOMPARE(events.count("Get Data: bend in RTCM 2.x format"), 1);
    QCOMPARE(events.count("reconnecting"), 0);
    QCOMPARE(events.count("Wrong observation epoch"), 0);  // no epoch check offline
    QVERIFY(!events.observations().isEmpty());

    thread.reset();  // the writer writes what it holds and closes its file
    const QStringList files = QDir(rinexDir.path()).entryList(QDir::Files);
    QCOMPARE(files.size(), 1);
    QVERIFY2(files.first().startsWith(QStringLiteral("bend015")), qPrintable(files.first()));
    const RinexChecker::Result rinex = RinexChecker::read(rinexDir.filePath(files.first()));
    QVERIFY2(rinex.errors.isEmpty(), qPrintable(rinex.errors.join(QLatin1Char('\n'))));
    // Messages 18 and 19 of 28 epochs, Z-counts 2976 to 3003 s (gpsdecode).
    QCOMPARE(rinex.epochs.size(), 28);
    QCOMPARE(rinex.epochs.first().time, QDateTime(QDate(2020, 1, 15), QTime(12, 49, 36), Qt::UTC));
    QCOMPARE(rinex.epochs.last().time, QDateTime(QDate(2020, 1, 15), QTime(12, 50, 3), Qt::UTC));
    QSet<QDateTime> emitted;
    for (const StreamEvents::Obs& o : events.observations()) emitted << gpsWeekToDateTime(o.data.GPSWeek, o.data.GPSWeeks);
    QCOMPARE(emitted.size(), rinex.epochs.size());
  }

  // A file that opens but cannot be read.
  void readErrorIsAFailure() {
    QFile probe(QStringLiteral("/proc/self/mem"));
    char byte;
    if (!probe.open(QIODevice::ReadOnly) || probe.read(&byte, 1) >= 0)
      QSKIP("no file on this host that opens but fails to read");
    probe.close();
    QTemporaryDir rinexDir;
    QSettings().setValue(QStringLiteral("rnxPath"), rinexDir.path());
    GetThreadProbe thread(QByteArray("/proc/self/mem"), "RTCM_2");
    QVERIFY(thread.offlineFailure().isEmpty());
    StdoutCapture out;
    thread.start();
    const bool ended = thread.wait(30000);
    const QByteArray printed = out.finish();
    QVERIFY(ended);
    QCOMPARE(printed, QByteArray("no more data\n"));
    QVERIFY2(thread.offlineFailure().startsWith("cannot read input file /proc/self/mem"),
             thread.offlineFailure().constData());
  }
};

ZEQ_TEST_MAIN(TestGetThreadRunOffline)
#include "test_getThreadRunOffline.moc"
