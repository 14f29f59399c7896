/*
 * Drives a stream monitor with a clock moved by hand and checks which corruptions and outages it
 * announces, with which moments, and when it holds back decoding. The test tables describe a
 * stream's life as short tokens; the harness turns them into clock steps and monitor calls and
 * records the log lines and script starts that result. Durations have to follow the monotonic
 * clock and printed moments the wall clock, which is why the two can be moved apart. The last test
 * uses the monitor's own launcher with a real shell script.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "core/zeqMonitorClock.h"
#include "stream/zeqStreamMonitor.h"

namespace {

// Both clocks under the test's control; the wall clock can be stepped on its
// own, as an NTP correction would.
class ManualClock : public zeqMonitorClock {
 public:
  qint64 monotonicMs() const override { return mono; }
  QDateTime utcNow() const override { return wall; }
  // Normal passing of time: both clocks move together, so durations and moments agree unless
  // stepWallClock has been used.
  void advance(int seconds) {
    mono += qint64(seconds) * 1000;
    wall = wall.addSecs(seconds);
  }
  void stepWallClock(int seconds) { wall = wall.addSecs(seconds); }

  // The start value is arbitrary with respect to the wall clock; the expectations rest on
  // differences only.
  qint64 mono = 5000;
  QDateTime wall;
};

// Year end, so that every field of the moments is exercised.
const QDateTime kStart(QDate(2026, 12, 31), QTime(23, 58, 0), Qt::UTC);
const QString kScript = QStringLiteral("/opt/advise/notify");

// The C locale keeps the digits independent of the host. at(0) is 26-12-31 23:58:00 and at(154) is
// 27-01-01 00:00:34, past the change of year.
QString at(int seconds) {
  return QLocale::c().toString(kStart.addSecs(seconds), QStringLiteral("yy-MM-dd hh:mm:ss"));
}

// Expands "@N" into the wall-clock moment N seconds after the start.
QString expand(QString text) {
  static const QRegularExpression moment(QStringLiteral("@(-?\\d+)"));
  QRegularExpressionMatch m;
  while ((m = moment.match(text)).hasMatch()) text.replace(m.capturedStart(), m.capturedLength(), at(m.captured(1).toInt()));
  return text;
}

QStringList expandAll(const QStringList& texts) {
  QStringList out;
  for (const QString& t : texts) out << expand(t);
  return out;
}

// The callbacks hold a pointer to this object, so a harness must stay where it was constructed and
// not be copied or moved.
struct Harness {
  explicit Harness(const zeqStreamMonitor::Settings& settings, const QByteArray& staID = "ABCD0")
      : monitor(staID, settings, clock) {
    // The wall clock has to be set before threadStarted, because a corruption with no good segment
    // before it is dated from the thread start, the "@0" of the tables.
    clock.wall = kStart;
    monitor.setLogSink([this](const QByteArray& line) { lines << QString::fromLatin1(line); });
    monitor.setScriptLauncher([this](const QString& program, const QStringList& args) {
      programs << program;
      arguments << args;
    });
    monitor.threadStarted();
    monitor.setUpPauses();
  }

  // One pass of the stream loop: decode when allowed, then the recovery check.
  bool pass(int decodeResult) {
    const bool decoded = monitor.decodeWanted();
    if (decoded) monitor.decodeFinished(decodeResult);
    monitor.recoveryCheck();
    return decoded;
  }

  // Tokens: G/B a pass 11 s later that decodes something/nothing (one closed
  // segment each with 10 s segments; "B7" repeats), wN wait N s, E entering a
  // reconnection, F failed attempt, S successful reconnection, P a pass that
  // only runs the recovery check, J+N/J-N step the wall clock alone.
  void run(const QString& script) {
    for (const QString& token : script.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
      const QChar kind = token.at(0);
      const QString arg = token.mid(1);
      if (kind == QLatin1Char('G') || kind == QLatin1Char('B')) {
        const int times = arg.isEmpty() ? 1 : arg.toInt();
        for (int i = 0; i < times; ++i) {
          // 11 s is just more than a 10 s segment, so each pass that decodes closes one.
          clock.advance(11);
          pass(kind == QLatin1Char('G') ? 0 : -1);
        }
      } else if (kind == QLatin1Char('w')) {
        clock.advance(arg.toInt());
      } else if (kind == QLatin1Char('J')) {
        // toInt accepts the leading sign, so "+3600" and "-7200" can be passed on as they stand.
        clock.stepWallClock(arg.toInt());
      } else if (kind == QLatin1Char('E')) {
        monitor.reconnectionEntered();
      } else if (kind == QLatin1Char('F')) {
        monitor.attemptFailed();
      } else if (kind == QLatin1Char('S')) {
        monitor.reconnected();
      } else if (kind == QLatin1Char('P')) {
        monitor.recoveryCheck();
      } else {
        // Aborts the test program, so that a typing error in a table cannot pass as an event that
        // had no effect.
        qFatal("bad token %s", qPrintable(token));
      }
    }
  }

  // Has to stay declared before the monitor, which is constructed with it; members are initialised
  // in the order of their declaration.
  ManualClock clock;
  zeqStreamMonitor monitor;
  QStringList lines;
  QStringList programs;
  QList<QStringList> arguments;
};

// The segment is in seconds, the two thresholds are in minutes.
zeqStreamMonitor::Settings settingsFor(int segment, int fail, int reco, bool pause = false,
                                       const QString& script = kScript) {
  zeqStreamMonitor::Settings s;
  s.inspectionSegment = segment;
  s.adviseFail = fail;
  s.adviseReco = reco;
  s.makePause = pause;
  s.adviseScript = script;
  return s;
}

}  // namespace

class TestMonitor : public QObject {
  Q_OBJECT
 private slots:
  void segmentFromObsRate_data();
  void segmentFromObsRate();
  void announcements_data();
  void announcements();
  void pauseLengths_data();
  void pauseLengths();
  void monitorOffDecodesEveryPass();
  void emptyScriptStartsNothing();
  void scriptReceivesExactlyTwoArguments();
};

void TestMonitor::segmentFromObsRate_data() {
  QTest::addColumn<QString>("obsRate");
  QTest::addColumn<int>("segment");
  QTest::newRow("empty") << "" << 0;
  QTest::newRow("5 Hz") << "5 Hz" << 2;
  QTest::newRow("1 Hz") << "1 Hz" << 10;
  QTest::newRow("0.5 Hz contains 5 Hz") << "0.5 Hz" << 20;
  QTest::newRow("0.2 Hz") << "0.2 Hz" << 40;
  QTest::newRow("0.1 Hz contains 1 Hz") << "0.1 Hz" << 50;
  QTest::newRow("other text") << "2 Hz" << 50;
  QTest::newRow("case matters") << "1 hz" << 50;
}

void TestMonitor::segmentFromObsRate() {
  QFETCH(QString, obsRate);
  QFETCH(int, segment);
  QCOMPARE(zeqStreamMonitor::inspectionSegmentFromObsRate(obsRate), segment);
}

// Each row gives the settings, the events, the expected log lines and the expected script
// comments. "@N" stands for the wall-clock moment N seconds after the start, so the numbers can be
// worked out from the tokens by adding 11 s for each G or B and N for each wN.
void TestMonitor::announcements_data() {
  QTest::addColumn<QString>("obsRate");
  QTest::addColumn<int>("fail");
  QTest::addColumn<int>("reco");
  QTest::addColumn<bool>("pause");
  QTest::addColumn<QString>("events");
  QTest::addColumn<QStringList>("lines");
  QTest::addColumn<QStringList>("comments");

  const QString corrupted = QStringLiteral("ABCD0: Failure threshold exceeded, corrupted since ");
  const QString corruptionEnded = QStringLiteral("ABCD0: Recovery threshold exceeded, corruption ended ");
  const QString outage = QStringLiteral("ABCD0: Failure threshold exceeded, outage since ");
  const QString outageEnded = QStringLiteral("ABCD0: Recovery threshold exceeded, outage ended ");

  // Corruption, 10 s segments, thresholds of one minute.
  QTest::newRow("six bad segments stay below the threshold") << "1 Hz" << 1 << 1 << false << "B6" << QStringList() << QStringList();
  // Segments count with their nominal length: six are 60 s, which does not exceed one minute
  // although 66 s have passed, and the seventh makes it 70 s.
  QTest::newRow("seventh bad segment, since thread start")
      << "1 Hz" << 1 << 1 << false << "B7" << QStringList{corrupted + "@0"} << QStringList{"Begin_Corrupted @0"};
  // The two good passes end at 22 s, and the corruption is dated from the last of them.
  QTest::newRow("since the last good segment")
      << "1 Hz" << 1 << 1 << false << "G2 B7" << QStringList{corrupted + "@22"} << QStringList{"Begin_Corrupted @22"};
  QTest::newRow("six good segments do not end it")
      << "1 Hz" << 1 << 1 << false << "B7 G6" << QStringList{corrupted + "@0"} << QStringList{"Begin_Corrupted @0"};
  // The end is dated back by the recovery threshold: 14 passes of 11 s are 154 s, less 60 s gives
  // 94.
  QTest::newRow("seventh good segment ends it, one minute back")
      << "1 Hz" << 1 << 1 << false << "B7 G7" << QStringList{corrupted + "@0", corruptionEnded + "@94"}
      << QStringList{"Begin_Corrupted @0", "End_Corrupted @94 Begin was @0"};
  // A single good segment does not clear the bad time gathered so far. The seventh bad one comes
  // at 99 s, and the moment is that of the last good segment, 8 x 11 = 88 s.
  QTest::newRow("scattered bad segments add up")
      << "1 Hz" << 1 << 1 << false << "B3 G B3 G B" << QStringList{corrupted + "@88"} << QStringList{"Begin_Corrupted @88"};
  // The run of three good segments is lost. Seven new ones end with pass 18 at 198 s, and 198 - 60
  // = 138.
  QTest::newRow("a bad segment breaks the good run")
      << "1 Hz" << 1 << 1 << false << "B7 G3 B G7" << QStringList{corrupted + "@0", corruptionEnded + "@138"}
      << QStringList{"Begin_Corrupted @0", "End_Corrupted @138 Begin was @0"};
  QTest::newRow("after the end, a new corruption needs the full threshold")
      << "1 Hz" << 1 << 1 << false << "B7 G7 B6" << QStringList{corrupted + "@0", corruptionEnded + "@94"}
      << QStringList{"Begin_Corrupted @0", "End_Corrupted @94 Begin was @0"};
  // The good run ends at 14 x 11 = 154 s, which is the beginning of the second corruption, not the
  // announced end at 94 s.
  QTest::newRow("second corruption")
      << "1 Hz" << 1 << 1 << false << "B7 G7 B7"
      << QStringList{corrupted + "@0", corruptionEnded + "@94", corrupted + "@154"}
      << QStringList{"Begin_Corrupted @0", "End_Corrupted @94 Begin was @0", "Begin_Corrupted @154"};
  QTest::newRow("thresholds 0: first bad, first good")
      << "1 Hz" << 0 << 0 << false << "B G" << QStringList{corrupted + "@0", corruptionEnded + "@22"}
      << QStringList{"Begin_Corrupted @0", "End_Corrupted @22 Begin was @0"};
  QTest::newRow("threshold 0 after a good segment")
      << "1 Hz" << 0 << 0 << false << "G B" << QStringList{corrupted + "@11"} << QStringList{"Begin_Corrupted @11"};
  // The announcements come after the same passes as without the steps. The last pass is at 154 s,
  // its wall clock at 154 + 3600 - 7200 = -3446, and one minute back gives -3506. The beginning
  // keeps the moment noted at the start.
  QTest::newRow("wall clock step changes only the moments")
      << "1 Hz" << 1 << 1 << false << "B3 J+3600 B4 G6 J-7200 G"
      << QStringList{corrupted + "@0", corruptionEnded + "@-3506"}
      << QStringList{"Begin_Corrupted @0", "End_Corrupted @-3506 Begin was @0"};

  QTest::newRow("pauses: ten passes 11 s apart stay below")
      << "1 Hz" << 1 << 1 << true << "B10" << QStringList() << QStringList();
  // Without pauses the seventh bad pass is enough. Here passes that fall into a pause do not
  // decode, and the skipped time is counted only once a probe after it has failed.
  QTest::newRow("pauses: a failed probe counts the pause as bad time")
      << "1 Hz" << 1 << 1 << true << "B11" << QStringList{corrupted + "@0"} << QStringList{"Begin_Corrupted @0"};

  // Outage, one minute thresholds; the first pass closes a segment at 11 s.
  QTest::newRow("outage shorter than the threshold")
      << "1 Hz" << 1 << 1 << false << "G E w30 F w29 F S w100 P" << QStringList() << QStringList();
  // The attempt at 72 s is 61 s after the loss at 11 s and announces the outage. The connection is
  // back at 82 s; at 142 s exactly one minute has passed, which is not enough, and at 143 s the
  // end is announced as 143 - 60 = 83.
  QTest::newRow("outage longer than the threshold, then its end")
      << "1 Hz" << 1 << 1 << false << "G E w30 F w31 F w10 F S w60 P w1 P"
      << QStringList{outage + "@11", outageEnded + "@83"}
      << QStringList{"Begin_Outage @11", "End_Outage @83 Begin was @11"};
  // The 30 s of recovery before the second loss do not count. The connection is back for good at
  // 302 s, so the check at 363 s gives the end 363 - 60 = 303.
  QTest::newRow("failing again while recovering: no second outage, recovery restarts")
      << "1 Hz" << 1 << 1 << false << "G E w61 F S w30 P E w200 F F S w60 P w1 P"
      << QStringList{outage + "@11", outageEnded + "@303"}
      << QStringList{"Begin_Outage @11", "End_Outage @303 Begin was @11"};
  // Counted from the first loss, the last attempt would be 1089 s late; counted from the second it
  // is 59 s, which stays below the threshold.
  QTest::newRow("a new reconnection restarts a stale watch")
      << "1 Hz" << 1 << 1 << false << "E w30 F S w1000 P E w30 F w29 F" << QStringList() << QStringList();
  QTest::newRow("exactly the threshold is not more than it")
      << "1 Hz" << 1 << 1 << false << "E w60 F" << QStringList() << QStringList();
  QTest::newRow("adviseFail 0: no announcement in the same second")
      << "1 Hz" << 0 << 1 << false << "E F" << QStringList() << QStringList();
  QTest::newRow("adviseFail 0: the first attempt a second later")
      << "1 Hz" << 0 << 1 << false << "E F w1 F" << QStringList{outage + "@0"} << QStringList{"Begin_Outage @0"};
  // With a threshold of 0 the duration still has to exceed it, so the check in the same second as
  // the reconnection, at 61 s, is silent and the one at 62 s announces.
  QTest::newRow("adviseReco 0: the first pass a second later")
      << "1 Hz" << 1 << 0 << false << "E w61 F S P w1 P" << QStringList{outage + "@0", outageEnded + "@62"}
      << QStringList{"Begin_Outage @0", "End_Outage @62 Begin was @0"};
  QTest::newRow("wall clock stepped forward does not shorten the watch")
      << "1 Hz" << 1 << 1 << false << "E w30 J+7200 F" << QStringList() << QStringList();
  QTest::newRow("wall clock stepped back does not lengthen the watch")
      << "1 Hz" << 1 << 1 << false << "E w30 J-7200 w31 F" << QStringList{outage + "@0"} << QStringList{"Begin_Outage @0"};

  // Monitor off: the watch runs, but nothing is announced.
  QTest::newRow("monitor off") << "" << 1 << 1 << false << "B10 E w100 F w100 F S w100 P G7" << QStringList() << QStringList();
}

void TestMonitor::announcements() {
  QFETCH(QString, obsRate);
  QFETCH(int, fail);
  QFETCH(int, reco);
  QFETCH(bool, pause);
  QFETCH(QString, events);
  QFETCH(QStringList, lines);
  QFETCH(QStringList, comments);

  Harness h(settingsFor(zeqStreamMonitor::inspectionSegmentFromObsRate(obsRate), fail, reco, pause));
  h.run(events);
  QCOMPARE(h.lines, expandAll(lines));
  // Equal sizes have to be certain before the loop, which indexes the expected comments by the
  // recorded starts.
  QCOMPARE(h.arguments.size(), comments.size());
  const QStringList expectedComments = expandAll(comments);
  for (int i = 0; i < h.arguments.size(); ++i) {
    QCOMPARE(h.programs.at(i), kScript);
    QCOMPARE(h.arguments.at(i), (QStringList{QStringLiteral("ABCD0"), expectedComments.at(i)}));
  }
}

// A pause doubles after each failed probe up to 960 s, so 800 is followed by 960 and not by 1600.
// The first is 30 s for segments of 10 s and 50 s for segments of 50 s; a successful probe brings
// the next pause back to that length.
void TestMonitor::pauseLengths_data() {
  QTest::addColumn<int>("segment");
  QTest::addColumn<bool>("makePause");
  QTest::addColumn<QList<int>>("pauses");
  QTest::newRow("10 s segments") << 10 << true << QList<int>{30, 60, 120, 240, 480, 960, 960, 30};
  QTest::newRow("50 s segments") << 50 << true << QList<int>{50, 100, 200, 400, 800, 960, 960, 50};
  QTest::newRow("pauses off") << 10 << false << QList<int>();
}

// A stream that decodes nothing, probed once per second; after the seventh
// pause one probe succeeds, then the stream is bad again.
void TestMonitor::pauseLengths() {
  QFETCH(int, segment);
  QFETCH(bool, makePause);
  QFETCH(QList<int>, pauses);

  // Thresholds of 1000 minutes lie far beyond the 6000 s simulated, so no announcement interferes
  // with the pauses.
  Harness h(settingsFor(segment, 1000, 1000, makePause));
  QList<int> seen;
  int lastDecode = 0;
  bool succeeded = false;
  // The limit of 6000 s ends the loop when pauses are off, where no gap is ever recorded. The
  // longer list, for 50 s segments, needs 3520 s of pauses and fits.
  for (int t = 1; t <= 6000 && seen.size() < 8; ++t) {
    h.clock.advance(1);
    if (!h.monitor.decodeWanted()) continue;
    // Passes are one second apart, so a larger distance between two decodes is a pause.
    if (t - lastDecode > 1) seen << t - lastDecode;
    lastDecode = t;
    // The gap has just been added, so this picks the probe that ends the seventh pause, and only
    // once.
    const bool good = seen.size() == 7 && !succeeded;
    if (good) succeeded = true;
    // pass asks decodeWanted again within the same second; the answer must not have changed, or
    // the result would go unreported.
    h.pass(good ? 0 : -1);
  }
  QCOMPARE(seen, pauses);
}

void TestMonitor::monitorOffDecodesEveryPass() {
  // Pauses are switched on, but a segment of 0 turns the monitor off, and that has to win: every
  // pass decodes and, even with thresholds of 0, nothing is announced.
  Harness h(settingsFor(0, 0, 0, true));
  for (int t = 0; t < 200; ++t) {
    h.clock.advance(1);
    QVERIFY(h.pass(-1));
  }
  QVERIFY(h.lines.isEmpty());
}

void TestMonitor::emptyScriptStartsNothing() {
  Harness h(settingsFor(10, 1, 1, false, QString()));
  // A complete corruption and a complete outage, so all four kinds of announcement are logged
  // while no program is started.
  h.run("B7 G7 E w61 F S w61 P");
  QCOMPARE(h.lines.size(), 4);
  QVERIFY(h.programs.isEmpty());
}

// The real launcher: the program gets its two arguments as they are, with no
// shell that could split the comment or run what a station name contains.
void TestMonitor::scriptReceivesExactlyTwoArguments() {
#ifdef Q_OS_UNIX
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  const QString script = dir.filePath("advise.sh");
  const QString result = dir.filePath("args.txt");
  QFile f(script);
  QVERIFY(f.open(QIODevice::WriteOnly));
  // The script writes the number of arguments and the first two to a temporary file and then
  // renames it, so the test, which waits for the result to exist, cannot read it half written.
  f.write("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" \"$2\" > \"$0.tmp\" && mv \"$0.tmp\" '" + result.toLocal8Bit() +
          "'\n");
  f.close();
  QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

  // A shell that evaluated this identifier would run the touch command and split the text at the
  // semicolon. Started directly, the program receives it unchanged and the file is not created.
  const QByteArray staID = "AB$(touch " + QDir(dir.path()).filePath("pwned").toLocal8Bit() + ");C";
  ManualClock clock;
  clock.wall = kStart;
  // No script launcher is set here, so the monitor uses its own. With a threshold of 0 the first
  // bad segment, closed by the 11 s step, is enough to start the script.
  zeqStreamMonitor monitor(staID, settingsFor(10, 0, 0, false, script), clock);
  QStringList lines;
  monitor.setLogSink([&lines](const QByteArray& line) { lines << QString::fromLatin1(line); });
  monitor.threadStarted();
  monitor.setUpPauses();
  clock.advance(11);
  monitor.decodeFinished(-1);
  QCOMPARE(lines.size(), 1);

  // The script runs as a separate process, so its result is polled for up to 20 s.
  QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(result), 20000);
  QFile r(result);
  QVERIFY(r.open(QIODevice::ReadOnly));
  const QList<QByteArray> got = r.readAll().split('\n');
  QCOMPARE(got.value(0), QByteArray("2"));
  QCOMPARE(got.value(1), staID);
  // The space inside the comment and the one inside the moment must not split it: the whole text
  // is the second argument.
  QCOMPARE(got.value(2), ("Begin_Corrupted " + at(0)).toLatin1());
  QVERIFY(!QFile::exists(dir.filePath("pwned")));
#else
  QSKIP("needs a POSIX shell for the recording script");
#endif
}

QTEST_GUILESS_MAIN(TestMonitor)
#include "test_monitor.moc"
