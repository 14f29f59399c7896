// Settings used for every record are read once and kept until the options
// may have changed: a save in the window or the caster's re-read of the
// stream list (zeqApp::rereadSettings) makes the next record read them again.
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "app/zeqApp.h"
#include "app/zeqCaster.h"
#include "core/gpsTime.h"
#include "files/zeqCorrectionFile.h"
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

  void correctionIntervalChangesOnReread() {
    QSettings s;
    s.setValue("corrPath", dir.filePath("corr"));
    s.setValue("corrIntr", "1 day");
    QDir().mkpath(dir.filePath("corr"));
    zeqCorrectionFile file("CORR0", nullptr);
    file.write("a");
    s.setValue("corrIntr", "1 hour");
    file.write("b");
    QCOMPARE(QDir(dir.filePath("corr")).entryList(QDir::Files).size(), 1);
    zeqApp::rereadSettings();
    file.write("c");
    QCOMPARE(QDir(dir.filePath("corr")).entryList(QDir::Files).size(), 2);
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
