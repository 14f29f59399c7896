// What a stream thread does with the observations of a pass, with the GPS
// time held fixed: the epoch check against the current time (also across a
// week change), the one line per run of rejected epochs, the flag of the
// first observation, the RINEX sampling, the latency report and the scan of
// message types and antenna positions.
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "core/zeqWait.h"
#include "core/gpsTime.h"
#include "app/zeqApp.h"
#include "support/GetThreadProbe.h"
#include "support/RinexChecker.h"
#include "support/ScriptedDecoder.h"
#include "support/StreamEvents.h"
#include "support/TestCaster.h"
#include "support/ZeqTestMain.h"

namespace {
struct Epoch {
  int week;
  double seconds;
};
typedef QList<Epoch> EpochList;

QByteArray lines(const EpochList& epochs) {
  QByteArray out;
  int sat = 1;
  for (const Epoch& e : epochs) {
    const QByteArray name = "G" + QByteArray::number(sat++).rightJustified(2, '0');
    out += ScriptedDecoder::obsLine(name.constData(), e.week, e.seconds);
  }
  return out;
}

// Runs a stream whose caster sends each group as one piece, 200 ms apart,
// and then a marker whose scan line shows that every group has been handled.
struct Run {
  TestCaster caster;
  std::unique_ptr<GetThreadProbe> thread;
  std::unique_ptr<StreamEvents> events;

  bool play(const QList<QByteArray>& groups) {
    QSettings().setValue(QStringLiteral("messTypes"), QStringLiteral("ABCD0"));
    TestCaster::Script script;
    script.steps << TestCaster::Step{"ICY 200 OK\r\n", 0};
    for (const QByteArray& g : groups) script.steps << TestCaster::Step{g, 200};
    script.steps << TestCaster::Step{"TYPE 9999\n", 200};
    caster.setScript("/ABCD0", script);
    // The RINEX writer looks for a header skeleton in the caster's table.
    caster.setScript("/", TestCaster::sourceTable(QByteArray()));
    thread = std::make_unique<GetThreadProbe>(caster.streamUrl(QStringLiteral("ABCD0")), "RTCM_2", "", "",
                                              "no", 0);
    thread->setDecoder(new ScriptedDecoder);
    events = std::make_unique<StreamEvents>(*thread);
    thread->start();
    const bool done = events->waitFor("Received message type 9999 ");
    zeqWait::requestStop(thread.get());
    thread->wait(10000);
    return done;
  }
};
}  // namespace

Q_DECLARE_METATYPE(EpochList)

class TestGetThreadRunEpochs : public QObject {
  Q_OBJECT
  std::unique_ptr<QTemporaryDir> dir;

 private slots:
  void init() {
    QSettings().clear();
    setOfflineClock(gpsWeekToDateTime(2345, 300.0));
  }

  void epochCheck_data() {
    QTest::addColumn<int>("nowWeek");
    QTest::addColumn<double>("nowSeconds");
    QTest::addColumn<EpochList>("epochs");
    QTest::addColumn<QList<double>>("emitted");
    QTest::addColumn<int>("wrongLines");
    QTest::newRow("600 s ahead passes") << 2345 << 300.0 << EpochList{{2345, 900.0}} << QList<double>{900.0} << 0;
    QTest::newRow("601 s ahead is rejected") << 2345 << 300.0 << EpochList{{2345, 901.0}} << QList<double>{} << 1;
    QTest::newRow("600 s behind is accepted") << 2345 << 900.0 << EpochList{{2345, 300.0}} << QList<double>{300.0} << 0;
    QTest::newRow("601 s behind is rejected") << 2345 << 901.0 << EpochList{{2345, 300.0}} << QList<double>{} << 1;
    QTest::newRow("previous week, 600 s behind")
        << 2345 << 300.0 << EpochList{{2344, 604500.0}} << QList<double>{604500.0} << 0;
    QTest::newRow("previous week, 601 s behind")
        << 2345 << 300.0 << EpochList{{2344, 604499.0}} << QList<double>{} << 1;
    QTest::newRow("next week, 600 s ahead")
        << 2345 << 604500.0 << EpochList{{2346, 300.0}} << QList<double>{300.0} << 0;
    QTest::newRow("next week, 601 s ahead")
        << 2345 << 604500.0 << EpochList{{2346, 301.0}} << QList<double>{} << 1;
    QTest::newRow("same second of another week") << 2345 << 300.0 << EpochList{{2344, 300.0}}
                                                 << QList<double>{} << 1;
    EpochList ten;
    for (int i = 0; i < 10; ++i) ten << Epoch{2345, 5000.0 + i};
    QTest::newRow("ten rejected, one line") << 2345 << 300.0 << ten << QList<double>{} << 1;
    QTest::newRow("an accepted one re-arms the line")
        << 2345 << 300.0 << EpochList{{2345, 5000.0}, {2345, 5001.0}, {2345, 400.0}, {2345, 5002.0}}
        << QList<double>{400.0} << 2;
  }

  void epochCheck() {
    QFETCH(int, nowWeek);
    QFETCH(double, nowSeconds);
    QFETCH(EpochList, epochs);
    QFETCH(QList<double>, emitted);
    QFETCH(int, wrongLines);
    setOfflineClock(gpsWeekToDateTime(nowWeek, nowSeconds));
    Run run;
    QVERIFY(run.play({lines(epochs)}));
    QList<double> got;
    for (const StreamEvents::Obs& o : run.events->observations()) got << o.data.GPSWeeks;
    QCOMPARE(got, emitted);
    QCOMPARE(run.events->count("ABCD0: Wrong observation epoch(s)"), wrongLines);
  }

  // Only the first observation of a pass is flagged, none when that one was
  // rejected.
  void firstObservationOfAPass() {
    Run run;
    QVERIFY(run.play({lines({{2345, 310.0}, {2345, 310.0}}), lines({{2345, 9000.0}, {2345, 320.0}})}));
    const QList<StreamEvents::Obs> obs = run.events->observations();
    QCOMPARE(obs.size(), 3);
    QCOMPARE(obs.at(0).firstObs, true);
    QCOMPARE(obs.at(1).firstObs, false);
    QCOMPARE(obs.at(2).firstObs, false);
    QCOMPARE(obs.at(2).data.GPSWeeks, 320.0);
  }

  // With a sampling of 30 s only epochs whose rounded second is a multiple
  // of 30 reach the RINEX file; the others are still handed out.
  void rinexSampling() {
    QTemporaryDir rinexDir;
    QSettings settings;
    settings.setValue(QStringLiteral("rnxPath"), rinexDir.path());
    settings.setValue(QStringLiteral("rnxSampl"), 30);
    {
      Run run;
      QVERIFY(run.play({lines({{2345, 329.6}}), lines({{2345, 345.0}}), lines({{2345, 360.0}}),
                        lines({{2345, 375.0}}), lines({{2345, 390.0}})}));
      QCOMPARE(run.events->observations().size(), 5);
    }  // the writer writes what it holds and closes
    const QStringList files = QDir(rinexDir.path()).entryList(QDir::Files);
    QCOMPARE(files.size(), 1);
    const RinexChecker::Result rinex = RinexChecker::read(rinexDir.filePath(files.first()));
    QVERIFY2(rinex.errors.isEmpty(), qPrintable(rinex.errors.join(QLatin1Char('\n'))));
    QList<double> seconds;
    const QDateTime weekStart = gpsWeekToDateTime(2345, 0.0);
    for (const RinexChecker::Epoch& e : rinex.epochs) seconds << weekStart.msecsTo(e.time) / 1000.0;
    QCOMPARE(seconds, (QList<double>{329.6, 360.0, 390.0}));
  }

  void latencyReport() {
    QSettings().setValue(QStringLiteral("perfIntr"), QStringLiteral("1 min"));
    Run run;
    // Now is second 300; the fourth epoch starts the next minute.
    QVERIFY(run.play({lines({{2345, 330.0}, {2345, 330.0}}), lines({{2345, 340.0}}), lines({{2345, 350.0}}),
                      lines({{2345, 361.0}})}));
    QCOMPARE(run.events->count("Mean latency"), 1);
    QVERIFY(run.events->messages().contains(
        QByteArray("ABCD0: Mean latency -40 sec, min -50, max -30, rms 8.16, 3 epochs")));
  }

  void messageTypesAndAntenna() {
    Run run;
    QVERIFY(run.play({"TYPE 1004\nANT 4027893.5 307045.25 4919475.125 0\n"}));
    const QList<QByteArray> messages = run.events->messages();
    QVERIFY(messages.contains(QByteArray("ABCD0: Received message type 1004 ")));
    QVERIFY(messages.contains(QByteArray("ABCD0: ARP (ITRF) X 4027893.5000 m")));
    QCOMPARE(run.events->antennas().size(), 1);
    QCOMPARE(run.events->antennas().at(0).antType, QByteArray("ARP"));
    QCOMPARE(run.events->antennas().at(0).zz, 4919475.125);
  }
};

ZEQ_TEST_MAIN(TestGetThreadRunEpochs)
#include "test_getThreadRunEpochs.moc"
