// The options are read once and kept until they may have changed: a save in
// the window or the caster's re-read of the stream list
// (zeqApp::rereadSettings) reads them again, for the application's next
// record and for the running streams.
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "app/zeqApp.h"
#include "app/zeqCaster.h"
#include "core/gpsTime.h"
#include "support/CorrectionFrames.h"
#include "support/TestCaster.h"
#include "support/ZeqTestMain.h"
#include "support/navRecords.h"

class TestSettingsReread : public QObject {
  Q_OBJECT
  QTemporaryDir dir;

 private slots:
  void initTestCase() {
    QVERIFY(dir.isValid());
    setOfflineClock(QDateTime(QDate(2016, 4, 6), QTime(20, 38, 30), Qt::UTC));
  }

  void navigationIntervalChangesOnReread() {
    QSettings s;
    s.setValue("ephV3", 2);
    s.setValue("ephPath", dir.filePath("nav"));
    s.setValue("ephIntr", "1 day");
    QDir().mkpath(dir.filePath("nav"));
    zeqApp* app = zeqApp::instance();
    app->slotNewGPSEph(sampleGpsRecord());
    QVERIFY(QFile::exists(dir.filePath("nav/BRDC0970.16P")));

    // Changed in the store, not yet re-read: the daily file goes on.
    s.setValue("ephIntr", "1 hour");
    gpsephemeris other = sampleGpsRecord();
    other.prn = 9;
    app->slotNewGPSEph(other);
    QCOMPARE(QDir(dir.filePath("nav")).entryList(QDir::Files), QStringList{"BRDC0970.16P"});

    zeqApp::rereadSettings();
    other.prn = 11;
    app->slotNewGPSEph(other);
    QCOMPARE(QDir(dir.filePath("nav")).entryList(QDir::Files),
             (QStringList{"BRDC0970.16P", "BRDC097U.16P"}));
  }

  // A running stream's correction file takes a changed period at the
  // caster's re-read of the stream list, not before.
  void correctionIntervalChangesOnReread() {
    QSettings s;
    const QString corr = dir.filePath("corr");
    QDir().mkpath(corr);
    s.setValue("corrPath", corr);
    s.setValue("corrIntr", "1 day");
    TestCaster ntrip;
    TestCaster::Script script;
    script.steps << TestCaster::Step{"ICY 200 OK\r\n" + frame(4056, 468000, {kExampleSat}), 0}
                 << TestCaster::Step{frame(4056, 468001, {kExampleSat}), 1500}
                 << TestCaster::Step{frame(4056, 468002, {kExampleSat}), 1500};
    ntrip.setScript("/CORR0", script);
    s.setValue("mountPoints", QStringList{ntrip.streamUrl("CORR0").toString() + " RTCM_3"});
    auto lines = [&corr](const char* name) {
      QFile f(corr + "/" + name);
      return f.open(QIODevice::ReadOnly) ? int(f.readAll().count('\n')) : -1;
    };
    zeqCaster caster("", 0);
    caster.slotReadMountPoints();
    QTRY_COMPARE_WITH_TIMEOUT(lines("CORR00970.16C"), 1, 3000);
    // Changed in the store, not yet re-read: the daily file goes on.
    s.setValue("corrIntr", "1 hour");
    QTRY_COMPARE_WITH_TIMEOUT(lines("CORR00970.16C"), 2, 3000);
    caster.slotReadMountPoints();
    QTRY_COMPARE_WITH_TIMEOUT(lines("CORR0097U.16C"), 1, 3000);
    QCOMPARE(lines("CORR00970.16C"), 2);
  }

  void casterRereadAlsoRereadsTheApplication() {
    QSettings s;
    s.setValue("ephIntr", "1 day");
    s.setValue("mountPoints", QStringList());
    zeqCaster caster("", 0);
    caster.slotReadMountPoints();
    gpsephemeris other = sampleGpsRecord();
    other.prn = 13;
    zeqApp::instance()->slotNewGPSEph(other);
    QFile daily(dir.filePath("nav/BRDC0970.16P"));
    QVERIFY(daily.open(QIODevice::ReadOnly));
    QVERIFY(daily.readAll().contains("G13 2016"));
  }
};

ZEQ_TEST_MAIN(TestSettingsReread)
#include "test_settingsReread.moc"
