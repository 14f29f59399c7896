/*
 * Watches one stream for corruption and outages, and announces when each begins and ends. Decode
 * results are gathered over an inspection segment and weighed by evaluateSegment, which also sets
 * the pauses that decodeWanted answers for. The reconnection calls drive a separate pair of
 * watches, one for the outage and one for the recovery after it. Intervals are measured on the
 * monotonic clock, while announced times are UTC.
 */
#include "stream/zeqStreamMonitor.h"

#include <QLocale>
#include <QProcess>
#include <QThread>
#include <utility>

#include "core/zeqIntervalText.h"
#include "core/zeqMonitorClock.h"

namespace {
const int kShortestPause = 30;
const int kLongestPause = 960;
}  // namespace

zeqStreamMonitor::zeqStreamMonitor(const QByteArray& staID_, const Settings& settings_,
                                   const zeqMonitorClock& clock_)
    : staID(staID_), settings(settings_), clock(clock_), scriptLauncher(&zeqStreamMonitor::startDetached) {}

int zeqStreamMonitor::inspectionSegmentFromObsRate(const QString& obsRate) {
  // 0 switches the inspection off: decodeWanted then agrees at once, decodeFinished counts nothing
  // and outages are not announced.
  if (obsRate.isEmpty()) return 0;
  // Seconds of an inspection segment for each rate of the choice box;
  // anything else counts as the slowest.
  const zeqIntervalText t = zeqIntervalText::parse(obsRate);
  using T = zeqIntervalText;
  if (t.is(5, T::Hertz)) return 2;
  if (t.is(1, T::Hertz)) return 10;
  if (t.is(0.5, T::Hertz)) return 20;
  if (t.is(0.2, T::Hertz)) return 40;
  return 50;
}

void zeqStreamMonitor::startDetached(const QString& program, const QStringList& arguments) {
  QThread::msleep(1);
  // The arguments go to the program as a list; no shell ever parses them.
  QProcess::startDetached(program, arguments);
}

void zeqStreamMonitor::setLogSink(LogSink sink) { logSink = std::move(sink); }

void zeqStreamMonitor::setScriptLauncher(ScriptLauncher launcher) { scriptLauncher = std::move(launcher); }

// Takes both readings together: secondsSince uses the monotonic one, so a change of the system
// time does not distort a threshold, and the UTC one is for the texts.
zeqStreamMonitor::Moment zeqStreamMonitor::now() const {
  Moment moment;
  moment.set = true;
  moment.monotonic = clock.monotonicMs();
  moment.utc = clock.utcNow().toUTC();
  return moment;
}

qint64 zeqStreamMonitor::secondsSince(const Moment& moment) const {
  const qint64 ms = clock.monotonicMs() - moment.monotonic;
  // Whole seconds, rounded down: 1999 ms counts as 1. A reading earlier than the moment counts as
  // 0.
  return ms > 0 ? ms / 1000 : 0;
}

QString zeqStreamMonitor::dateText(const QDateTime& utc) {
  return QLocale::c().toString(utc.toUTC(), QStringLiteral("yy-MM-dd"));
}

QString zeqStreamMonitor::timeText(const QDateTime& utc) {
  return QLocale::c().toString(utc.toUTC(), QStringLiteral("hh:mm:ss"));
}

void zeqStreamMonitor::threadStarted() {
  segmentStart = now();
  // A stream that never decodes anything has its corruption dated from here.
  lastGoodSegment = segmentStart;
}

void zeqStreamMonitor::setUpPauses() {
  // The longer of the segment and 30 s: a segment of 10 gives 30, one of 50 gives 50. Without
  // makePause the length is 0 and never grows, so decodeWanted holds nothing back.
  initialPause = settings.inspectionSegment > kShortestPause ? settings.inspectionSegment : kShortestPause;
  if (!settings.makePause) initialPause = 0;
  currentPause = initialPause;
}

bool zeqStreamMonitor::decodeWanted() const {
  if (settings.inspectionSegment <= 0) return true;
  return !(pauseStart.set && secondsSince(pauseStart) < currentPause);
}

void zeqStreamMonitor::decodeFinished(int decodeResult) {
  if (settings.inspectionSegment <= 0) return;
  if (decodeResult == 0) ++decodeSuccesses;
  if (!segmentStart.set) segmentStart = now();
  // The comparison is strict and in whole seconds: a 10 s segment closes at the first decode at
  // least 11 s after its start, but is counted as 10.
  if (secondsSince(segmentStart) > settings.inspectionSegment) evaluateSegment();
}

void zeqStreamMonitor::evaluateSegment() {
  const int segment = settings.inspectionSegment;
  const qint64 failLimit = qint64(settings.adviseFail) * 60;
  const qint64 recoLimit = qint64(settings.adviseReco) * 60;
  segmentStart = now();
  // A single successful decode makes the whole segment good; it also ends a pause and brings the
  // next one back to its initial length.
  if (decodeSuccesses > 0) {
    goodSeconds += segment;
    lastGoodSegment = segmentStart;
    // One above the limit is enough to pass the test below, and keeps the sum from growing for as
    // long as the stream runs.
    if (goodSeconds > recoLimit) goodSeconds = recoLimit + 1;
    decodeSuccesses = 0;
    currentPause = initialPause;
    pauseStart.set = false;
  } else {
    goodSeconds = 0;
    badSeconds += segment;
    if (badSeconds > failLimit) badSeconds = failLimit + 1;
    if (pauseStart.set && settings.makePause) {
      // A pause ran out and the probe after it found nothing either.
      pauseStart.set = false;
      // The segment was already added above, so this tops it up to the pause's length: with a
      // segment of 10 and a pause of 30, 10 + 20 = 30. The next pause is then 60, and so on up to
      // 960.
      badSeconds += currentPause - segment;
      currentPause = currentPause * 2 > kLongestPause ? kLongestPause : currentPause * 2;
    } else {
      // First bad segment, or the first since a pause ran out: the pause starts now.
      pauseStart = segmentStart;
    }
  }

  if (corruptionReported && goodSeconds > recoLimit) {
    // Dated back to where the good run began. With adviseReco 5 and 10 s segments, the 31st good
    // one in a row passes 300, and the end is put 300 s before now.
    const QDateTime end = segmentStart.utc.addSecs(-recoLimit);
    const QString endDate = dateText(end);
    const QString endTime = timeText(end);
    announce(": Recovery threshold exceeded, corruption ended " + (endDate + ' ' + endTime).toLatin1(),
             "End_Corrupted " + endDate + ' ' + endTime + " Begin was " + corruptionBeginDate + ' ' +
                 corruptionBeginTime);
    corruptionReported = false;
    badSeconds = 0;
  } else if (!corruptionReported && badSeconds > failLimit) {
    // The last good segment's end, not the moment the limit was passed, is remembered for the
    // closing message too.
    corruptionBeginDate = dateText(lastGoodSegment.utc);
    corruptionBeginTime = timeText(lastGoodSegment.utc);
    announce(": Failure threshold exceeded, corrupted since " +
                 (corruptionBeginDate + ' ' + corruptionBeginTime).toLatin1(),
             "Begin_Corrupted " + corruptionBeginDate + ' ' + corruptionBeginTime);
    corruptionReported = true;
    goodSeconds = 0;
    decodeSuccesses = 0;
  }
}

void zeqStreamMonitor::recoveryCheck() {
  if (!recoveryWatchStart.set) return;
  if (secondsSince(recoveryWatchStart) <= qint64(settings.adviseReco) * 60) return;
  // Cleared before the announcement, so that one recovery is reported once.
  recoveryWatchStart.set = false;
  if (settings.inspectionSegment <= 0) return;
  const QDateTime end = now().utc.addSecs(-qint64(settings.adviseReco) * 60);
  const QString endDate = dateText(end);
  const QString endTime = timeText(end);
  announce(": Recovery threshold exceeded, outage ended " + (endDate + ' ' + endTime).toLatin1(),
           "End_Outage " + endDate + ' ' + endTime + " Begin was " + outageBeginDate + ' ' + outageBeginTime);
}

void zeqStreamMonitor::reconnectionEntered() {
  // A stream that fails again while it is still proving its recovery starts
  // no new outage watch.
  if (!recoveryWatchStart.set) outageWatchStart = now();
}

void zeqStreamMonitor::attemptFailed() {
  if (!outageWatchStart.set) return;
  if (secondsSince(outageWatchStart) <= qint64(settings.adviseFail) * 60) return;
  // Besides preventing a second announcement, the cleared watch tells reconnected that this outage
  // passed its threshold.
  outageWatchStart.set = false;
  if (settings.inspectionSegment <= 0) return;
  if (!segmentStart.set) segmentStart = now();
  // Dated from the start of the segment that was open when the connection failed, as segments
  // advance only with decoding.
  outageBeginDate = dateText(segmentStart.utc);
  outageBeginTime = timeText(segmentStart.utc);
  announce(": Failure threshold exceeded, outage since " + (outageBeginDate + ' ' + outageBeginTime).toLatin1(),
           "Begin_Outage " + outageBeginDate + ' ' + outageBeginTime);
}

void zeqStreamMonitor::reconnected() {
  // A watch still set means the outage stayed below the threshold, so there is no recovery to
  // prove. Otherwise the recovery time starts over with each reconnection.
  if (!outageWatchStart.set) recoveryWatchStart = now();
}

void zeqStreamMonitor::announce(const QByteArray& text, const QString& comment) {
  // The texts begin with a colon because the station identifier is put directly before them. Log
  // and script are independent: either may be absent.
  if (logSink) logSink(staID + text);
  if (!settings.adviseScript.isEmpty() && scriptLauncher)
    scriptLauncher(settings.adviseScript, QStringList{QString::fromLatin1(staID), comment});
}
