// Construction of stream threads: the station identifier of a listed
// entry, the settings tables, the descriptors a stream is given, and the
// offline failures the main thread acts on.
#include <QAbstractEventDispatcher>
#include <QFile>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "core/zeqStreamList.h"
#include "support/GetThreadProbe.h"
#include "support/ZeqTestMain.h"

// Each test writes its settings first and only then constructs a thread, because the values are
// expected to be picked up at construction. Temporary QSettings objects are enough for that:
// within one process, all QSettings objects on the same store see each other's changes at once.
class TestGetThreadSettings : public QObject {
  Q_OBJECT
  QTemporaryDir dir;

  // The directory lives as long as the test object, so a file written by one test is still there
  // for the next. No test may therefore create missing.rtcm, whose absence
  // offlineFailuresAtConstruction relies on. The file is closed when the function returns, before
  // a thread opens it.
  QString recording(const QString& name) {
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("recorded bytes");
    return path;
  }

 private slots:
  // Runs before each test function and again before each data row, so no setting leaks from one
  // row to the next. The RINEX path is put back because an offline stream without it reports a
  // failure; tests that want none have to remove the key.
  void init() {
    QSettings settings;
    settings.clear();
    settings.setValue(QStringLiteral("rnxPath"), dir.path());
  }

  // A stream of a listed entry: the identifier the stream list gave it, the
  // mountpoint for the source table.
  void listedStreamKeepsItsNumbering() {
    // Two identical entries force the list to number them. The second one becomes ABCD1, while its
    // mountpoint and its base identifier keep ABCD0, the name the caster knows.
    const QString e = QStringLiteral("//u:p@caster.example:2101/ABCD0 RTCM_3 50 8 no");
    const zeqStreamList list(QStringList{e, e});
    zeqGetThread thread(list.streams().at(1), zeqSettingsStore::read());
    QCOMPARE(thread.staID(), QByteArray("ABCD1"));
    QCOMPARE(thread.mountPoint(), QUrl(QStringLiteral("//u:p@caster.example:2101/ABCD0")));
    QCOMPARE(thread.format(), QByteArray("RTCM_3"));
    QCOMPARE(thread.latitude(), QByteArray("50"));
    QCOMPARE(thread.longitude(), QByteArray("8"));
    GetThreadProbe probe(list.streams().at(1), zeqSettingsStore::read());
    QCOMPARE(probe.baseStationId(), QByteArray("ABCD0"));
  }

  // Expected segment lengths in seconds. Some texts contain others: a plain search for "5 Hz"
  // would also hit "0.5 Hz" and give 2 instead of 20, and "1 Hz" would hit "0.1 Hz" and give 10
  // instead of 50. An absent or empty setting gives 0, an unknown text 50.
  void obsRate_data() {
    QTest::addColumn<QVariant>("setting");
    QTest::addColumn<int>("segment");
    QTest::newRow("absent") << QVariant() << 0;
    QTest::newRow("empty") << QVariant(QString()) << 0;
    QTest::newRow("5 Hz") << QVariant(QStringLiteral("5 Hz")) << 2;
    QTest::newRow("1 Hz") << QVariant(QStringLiteral("1 Hz")) << 10;
    QTest::newRow("0.5 Hz contains 5 Hz") << QVariant(QStringLiteral("0.5 Hz")) << 20;
    QTest::newRow("0.2 Hz") << QVariant(QStringLiteral("0.2 Hz")) << 40;
    QTest::newRow("0.1 Hz contains 1 Hz") << QVariant(QStringLiteral("0.1 Hz")) << 50;
    QTest::newRow("2 Hz is unknown") << QVariant(QStringLiteral("2 Hz")) << 50;
  }

  void obsRate() {
    QFETCH(QVariant, setting);
    QFETCH(int, segment);
    // An invalid QVariant means that the key is not written at all, which keeps the row "absent"
    // distinct from "empty", where an empty string is stored.
    if (setting.isValid()) QSettings().setValue(QStringLiteral("obsRate"), setting);
    GetThreadProbe thread(QUrl(QStringLiteral("//h:2101/ABCD0")), "ZERO", "", "", "no", 0);
    QCOMPARE(thread.inspectionSegment(), segment);
  }

  // Expected intervals in seconds. "15 min" contains "5 min", so a search in the wrong order would
  // give 300 instead of 900. An unknown text counts as a full day, 86400, and an empty one gives
  // 0.
  void perfIntr_data() {
    QTest::addColumn<QString>("setting");
    QTest::addColumn<int>("interval");
    QTest::newRow("empty") << QString() << 0;
    QTest::newRow("1 min") << QStringLiteral("1 min") << 60;
    QTest::newRow("5 min") << QStringLiteral("5 min") << 300;
    QTest::newRow("15 min contains 5 min") << QStringLiteral("15 min") << 900;
    QTest::newRow("1 hour") << QStringLiteral("1 hour") << 3600;
    QTest::newRow("6 hours") << QStringLiteral("6 hours") << 21600;
    QTest::newRow("2 hours is unknown") << QStringLiteral("2 hours") << 86400;
    QTest::newRow("1 day") << QStringLiteral("1 day") << 86400;
  }

  void perfIntr() {
    QFETCH(QString, setting);
    QFETCH(int, interval);
    QSettings().setValue(QStringLiteral("perfIntr"), setting);
    GetThreadProbe thread(QUrl(QStringLiteral("//h:2101/ABCD0")), "ZERO", "", "", "no", 0);
    QCOMPARE(thread.latencyInterval(), interval);
  }

  // The pause setting holds a Qt check state, in which 2 is checked and 1 is partially checked, so
  // only 2 turns pauses on. Numbers are tried as text too, since a settings file may hand them
  // back as strings. Text that is no number gives no pauses and a sampling of 0.
  void integerSettings_data() {
    QTest::addColumn<QVariant>("makePause");
    QTest::addColumn<bool>("pauses");
    QTest::addColumn<QVariant>("rnxSampl");
    QTest::addColumn<int>("sampling");
    QTest::newRow("checked, as number") << QVariant(2) << true << QVariant(30) << 30;
    QTest::newRow("checked, as text") << QVariant(QStringLiteral("2")) << true
                                      << QVariant(QStringLiteral("5")) << 5;
    QTest::newRow("1 is not checked") << QVariant(1) << false << QVariant() << 0;
    QTest::newRow("not a number") << QVariant(QStringLiteral("x")) << false
                                  << QVariant(QStringLiteral("x")) << 0;
  }

  void integerSettings() {
    QFETCH(QVariant, makePause);
    QFETCH(bool, pauses);
    QFETCH(QVariant, rnxSampl);
    QFETCH(int, sampling);
    QSettings settings;
    settings.setValue(QStringLiteral("makePause"), makePause);
    // Left out for an invalid value, so that the row with 1 also covers a missing sampling key,
    // which has to read as 0.
    if (rnxSampl.isValid()) settings.setValue(QStringLiteral("rnxSampl"), rnxSampl);
    GetThreadProbe thread(QUrl(QStringLiteral("//h:2101/ABCD0")), "ZERO", "", "", "no", 0);
    QCOMPARE(thread.pausesOn(), pauses);
    QCOMPARE(thread.sampling(), sampling);
  }

  // What a stream may hold at once: two, and only what its host and
  // settings add (thousands of streams must fit in the host's limit).
  void descriptorsNeeded_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("settings");  // key=value;...
    QTest::addColumn<int>("need");
    const QString v4 = QStringLiteral("//u:p@127.0.0.1:2101/ABCD0 ");
    QTest::newRow("address, no file") << v4 + "RTCM_3 50 8 no" << QString() << 2;
    QTest::newRow("IPv6 address") << QStringLiteral("//u:p@[::1]:2101/ABCD0 RTCM_3 50 8 no") << QString() << 2;
    // A caster given by name costs one descriptor more than one given by address: 2 + 1 = 3.
    QTest::newRow("host name: its lookup")
        << QStringLiteral("//u:p@caster.example:2101/ABCD0 RTCM_3 50 8 no") << QString() << 3;
    // With a proxy it is the proxy's name that has to be looked up, so the address of the caster
    // saves nothing here: 2 + 1 = 3. The next row is the reverse case, where a proxy given by
    // address makes the caster's name free.
    QTest::newRow("address through a named proxy") << v4 + "RTCM_3 50 8 no"
                                                   << QStringLiteral("proxyHost=proxy.example;proxyPort=8080") << 3;
    QTest::newRow("name through a proxy address")
        << QStringLiteral("//u:p@caster.example:2101/ABCD0 RTCM_3 50 8 no")
        << QStringLiteral("proxyHost=10.0.0.1;proxyPort=8080") << 2;
    // The RINEX file and the download of its header skeleton add one each: 2 + 1 + 1 = 4.
    QTest::newRow("RINEX file and skeleton download") << v4 + "RTCM_3 50 8 no" << QStringLiteral("rnxPath=/tmp") << 4;
    QTest::newRow("RTCM 3 with corrections") << v4 + "RTCM_3 50 8 no"
                                             << QStringLiteral("rnxPath=/tmp;corrPath=/tmp") << 5;
    // The same two paths as in the row above, but the corrections path adds nothing for RTCM_2, so
    // the need stays at 4 instead of 5.
    QTest::newRow("corrections only of RTCM 3") << v4 + "RTCM_2 50 8 no"
                                                << QStringLiteral("rnxPath=/tmp;corrPath=/tmp") << 4;
    // With the format ZERO the path leads to a raw file, which needs no skeleton: 2 + 1 = 3.
    QTest::newRow("raw file, no RINEX") << v4 + "ZERO 50 8 no" << QStringLiteral("rnxPath=/tmp") << 3;
    // Starting a script takes two more for the time of the start: 2 + 2 = 4.
    QTest::newRow("script start") << v4 + "RTCM_3 50 8 no" << QStringLiteral("adviseScript=/bin/true") << 4;
  }
  void descriptorsNeeded() {
    QFETCH(QString, entry);
    QFETCH(QString, settings);
    QFETCH(int, need);
    {
      QSettings stored;
      // init has set this path for every row; left in place it would add descriptors to the rows
      // that expect none for files.
      stored.remove(QStringLiteral("rnxPath"));
      for (const QString& pair : settings.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        // The value is everything after the first equals sign, so it may itself contain one.
        stored.setValue(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
      }
    }
    const std::shared_ptr<const zeqSettings> read = zeqSettingsStore::read();
    // The need is worked out from the parsed entry and the settings alone, without constructing a
    // thread.
    QCOMPARE(zeqGetThread::descriptorsNeeded(zeqStreamEntry::parse(entry), *read), need);
  }

  // The identifier is the first four characters of the file name; a shorter name is taken as it
  // is, without padding.
  void offlineStationId_data() {
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("staID");
    QTest::newRow("long name") << QStringLiteral("ABCD1230.rtcm") << QByteArray("ABCD");
    QTest::newRow("three characters") << QStringLiteral("ABC") << QByteArray("ABC");
  }

  void offlineStationId() {
    QFETCH(QString, fileName);
    QFETCH(QByteArray, staID);
    // For a caster stream this rate gives a segment of 10 s. Offline the segment has to stay 0
    // even though the rate is set.
    QSettings().setValue(QStringLiteral("obsRate"), QStringLiteral("1 Hz"));
    GetThreadProbe thread(recording(fileName).toLocal8Bit(), "ZERO");
    QCOMPARE(thread.staID(), staID);
    QCOMPARE(thread.inspectionSegment(), 0);
    QVERIFY(thread.offlineFailure().isEmpty());
  }

  // Failures known at construction: the main thread reads them at once.
  void offlineFailuresAtConstruction_data() {
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<bool>("rinexPath");
    QTest::addColumn<QByteArray>("failure");
    // Each row breaks one condition only, so the expected text cannot be hidden by the other
    // failure. Only the beginning is compared, because the path that follows depends on the
    // temporary directory.
    QTest::newRow("input file missing") << false << true << QByteArray("cannot open input file ");
    QTest::newRow("no RINEX path") << true << false << QByteArray("no RINEX path specified");
  }

  void offlineFailuresAtConstruction() {
    QFETCH(bool, fileExists);
    QFETCH(bool, rinexPath);
    QFETCH(QByteArray, failure);
    if (!rinexPath) QSettings().remove(QStringLiteral("rnxPath"));
    const QString path = fileExists ? recording(QStringLiteral("ABCD.rtcm"))
                                    : dir.filePath(QStringLiteral("missing.rtcm"));
    GetThreadProbe thread(path.toLocal8Bit(), "ZERO");
    QVERIFY2(thread.offlineFailure().startsWith(failure), thread.offlineFailure().constData());
  }

  // A stream thread has a dispatcher of its own; it goes with the thread,
  // also with one that never ran (a failed start, an offline failure).
  void dispatcherGoesWithTheThread_data() {
    QTest::addColumn<bool>("run");
    QTest::newRow("never ran") << false;
    QTest::newRow("ran and ended") << true;
  }

  void dispatcherGoesWithTheThread() {
    QFETCH(bool, run);
    QPointer<QAbstractEventDispatcher> dispatcher;
    {
      // The format has no decoder, so a started thread ends on its own and needs no stop request.
      GetThreadProbe thread(recording(QStringLiteral("ABCD.rtcm")).toLocal8Bit(), "NOSUCH");
      dispatcher = thread.eventDispatcher();
      QVERIFY(dispatcher);
      if (run) {
        thread.start();
        QVERIFY(thread.wait(10000));
      }
    }
    // The QPointer turns null when the dispatcher is deleted. No event loop runs between the end
    // of the block and this check, so the dispatcher has to be deleted together with the thread,
    // not by a deferred deletion.
    QVERIFY(dispatcher.isNull());
  }

  // A format without decoder is found in the stream thread; the thread ends
  // and leaves the failure for the main thread.
  void offlineUnknownFormatEndsTheThread() {
    GetThreadProbe thread(recording(QStringLiteral("ABCD.rtcm")).toLocal8Bit(), "NOSUCH");
    QSignalSpy messages(&thread, &zeqGetThread::newMessage);
    QSignalSpy finished(&thread, &QThread::finished);
    thread.start();
    // The spies are read only after the wait has succeeded, when the stream thread can no longer
    // emit into them.
    QVERIFY(thread.wait(10000));
    QCOMPARE(finished.size(), 1);
    QCOMPARE(thread.offlineFailure(), QByteArray("Uknown data format"));
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.at(0).at(0).toByteArray(), QByteArray("ABCD: Unknown data format NOSUCH"));
  }

  void offlineKnownFormatStarts() {
    GetThreadProbe thread(recording(QStringLiteral("ABCD.rtcm")).toLocal8Bit(), "ZERO");
    // Called directly in the test's own thread, without start, so that the state it leaves can be
    // inspected: a decoder is there, but no connection, because the input is a file.
    QCOMPARE(thread.initRun(), zeqGetThread::Ready);
    QVERIFY(thread.streamDecoder());
    QVERIFY(!thread.connection());
    QVERIFY(thread.offlineFailure().isEmpty());
  }
};

ZEQ_TEST_MAIN(TestGetThreadSettings)
#include "test_getThreadSettings.moc"
