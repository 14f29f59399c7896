// Starting a long stream list keeps the main thread's event loop turning.
// On its own: the list's 100 ms start turns would hold back the streams of
// any test after it in the same process.
#include <QSettings>
#include <QTimer>
#include <QtTest>

#include "app/zeqCaster.h"
#include "core/zeqDescriptors.h"
#include "stream/zeqGetThread.h"
#include "support/TestCaster.h"
#include "support/ZeqTestMain.h"

class TestCasterStart : public QObject {
  Q_OBJECT
  QList<QByteArray> messages;

 private slots:
  // A long list is started a slice at a time: the event loop turns between
  // slices, and the streams still start in the list's order, read once.
  void longListStartsInSlicesInOrder() {
    const int n = 2000;
    // At most four descriptors a stream (no RINEX directory) and room for the rest.
    if (zeqDescriptors::limit() < 4 * n + 1000) QSKIP("descriptor limit too low for the list");
    QStringList entries;
    QStringList mounts;
    for (int i = 0; i < n; ++i) {
      mounts << QStringLiteral("S%1").arg(i, 4, 10, QLatin1Char('0'));
      entries << QStringLiteral("//u:p@127.0.0.1:%1/%2 RTCM_3 50.0 8.0 no")
                     .arg(::TestCaster::refusedPort())
                     .arg(mounts.last());
    }
    QSettings().setValue("mountPoints", entries);
    zeqCaster caster("", 0);
    connect(&caster, &zeqCaster::newMessage, this, [this](QByteArray m) { messages << m; });
    QList<zeqGetThread*> read;
    int reads = 0;
    connect(&caster, &zeqCaster::mountPointsRead, this, [&](QList<zeqGetThread*> t) {
      read = t;
      ++reads;
    });
    qsizetype startedAtFirstTurn = -1;
    QTimer::singleShot(0, this, [&] { startedAtFirstTurn = caster.staIDs().size(); });
    caster.slotReadMountPoints();
    // A run without a window ends when no stream runs and none waits.
    const bool waitingAfterRead = caster.streamsWaiting();
    QElapsedTimer timer;
    timer.start();
    while (reads == 0 && timer.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QCOMPARE(reads, 1);
    QVERIFY(startedAtFirstTurn >= 0);
    QVERIFY2(startedAtFirstTurn < n, "the list was started in one block of the main thread");
    QVERIFY(waitingAfterRead);
    QCOMPARE(read.size(), n);
    for (int i = 0; i < n; ++i) QCOMPARE(read[i]->mountPoint().path(), QLatin1Char('/') + mounts[i]);
    QVERIFY(messages.contains("Configuration read: " + QByteArray::number(n) + " stream(s)"));
    QVERIFY(!caster.streamsWaiting());
  }
};

ZEQ_TEST_MAIN(TestCasterStart)
#include "test_casterStart.moc"
