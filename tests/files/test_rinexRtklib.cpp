// Files written from the observations of a recorded stream are read back by
// RTKLIB's convbin and hold the same epochs, satellites and values. The
// observations are taken from convbin's own RINEX file of the recording.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>

#include "app/zeqSettingsStore.h"
#include "files/zeqRinex.h"
#include "support/RinexChecker.h"
#include "support/RinexTestEnv.h"
#include "support/Peers.h"

namespace {
// The path is joined by literal concatenation, so ZEQ_DATA_DIR must be defined as a string
// literal.
const char kRecording[] = ZEQ_DATA_DIR "/rtcm3/gras-2011-03-01.rtcm3";

// Succeeds only on a normal exit with code 0. The output is filled on failure too, and includes
// standard error through the merged channels, so callers can show it as the failure message.
bool runConvbin(const QStringList& args, QString& output) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(QStringLiteral("convbin"), args);
  if (!p.waitForStarted(10000) || !p.waitForFinished(120000)) {
    // Killing and then waiting lets the process end before the QProcess object is destroyed.
    p.kill();
    p.waitForFinished(5000);
    output = QStringLiteral("convbin did not finish");
    return false;
  }
  output = QString::fromLocal8Bit(p.readAll());
  return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The first non-zero value among the types of a band (C2W or C2P ...).
double band(const RinexChecker::Result& r, const RinexChecker::Observation& o, const QString& prefix) {
  const QStringList types = r.typesOf(o.satellite);
  // Also stops at the end of the values, since an observation may hold fewer values than its
  // satellite has types.
  for (int k = 0; k < types.size() && k < o.values.size(); ++k) {
    if (types[k].startsWith(prefix) && o.values[k] != 0.0) return o.values[k];
  }
  return 0.0;
}

// Zero means that a value is absent, matching what band() returns when it finds nothing.
struct Values {
  double C1 = 0, L1 = 0, P2 = 0, L2 = 0;
};

Values valuesOf(const RinexChecker::Result& r, const RinexChecker::Observation& o, bool v2) {
  Values v;
  if (v2) {
    v.C1 = band(r, o, QStringLiteral("C1"));
    v.L1 = band(r, o, QStringLiteral("L1"));
    v.P2 = band(r, o, QStringLiteral("P2"));
    v.L2 = band(r, o, QStringLiteral("L2"));
  } else {
    // C1 is taken from exactly C1C, while the other three accept the first non-zero signal of
    // their band. P2 therefore holds whichever C2 code is present.
    v.C1 = r.value(o, QStringLiteral("C1C"));
    v.L1 = band(r, o, QStringLiteral("L1"));
    v.P2 = band(r, o, QStringLiteral("C2"));
    v.L2 = band(r, o, QStringLiteral("L2"));
  }
  return v;
}
}  // namespace

// The recording is converted by convbin into a reference, whose observations are fed to zeqRinex;
// the resulting file goes through convbin again and is compared with that reference.
class TestRinexRtklib : public QObject {
  Q_OBJECT
 private slots:
  void roundTrip_data();
  void roundTrip();
};

void TestRinexRtklib::roundTrip_data() {
  QTest::addColumn<int>("rnxV3");
  QTest::newRow("2.11") << 0;
  QTest::newRow("3.00") << 2;
}

void TestRinexRtklib::roundTrip() {
  QFETCH(int, rnxV3);
  ZEQ_NEED(!QStandardPaths::findExecutable(QStringLiteral("convbin")).isEmpty(), "convbin (Debian package rtklib) is not installed");
  ZEQ_NEED(QFile::exists(QString::fromLatin1(kRecording)), "recording gras-2011-03-01.rtcm3 missing");

  QTemporaryDir dir;
  const QString ref = dir.filePath(QStringLiteral("ref.obs"));
  QString out;
  // RTCM 3 observation messages carry no full date, so -tr supplies an approximate time from which
  // convbin resolves the week.
  QVERIFY2(runConvbin({"-r", "rtcm3", "-tr", "2011/03/01", "05:56:00", "-v", "3.00", "-o", ref,
                       QString::fromLatin1(kRecording)},
                      out),
           qPrintable(out));
  const RinexChecker::Result reference = RinexChecker::read(ref);
  // Without a minimum, an empty reference would let the comparison loops pass without checking
  // anything.
  QVERIFY(reference.epochs.size() > 50);

  // The settings must be in place before the writer is built, because it receives the result of
  // read() as a constructor argument.
  rinextest::clearSettings();
  const QString rnxDir = dir.filePath(QStringLiteral("rnx"));
  QDir().mkpath(rnxDir);
  rinextest::setSetting(QStringLiteral("rnxPath"), rnxDir);
  // Only one file name is fetched at the end, so the interval has to be long enough for all epochs
  // to share one file.
  rinextest::setSetting(QStringLiteral("rnxIntr"), QStringLiteral("1 day"));
  rinextest::setSetting(QStringLiteral("rnxV3"), rnxV3);
  QString written;
  {
    zeqRinex writer("GRAS0", QUrl(QStringLiteral("http://caster.invalid:2101/GRAS0")), "RTCM_3",
                    "", "", "no", zeqSettingsStore::read());
    QMap<QString, int> slips;
    for (const RinexChecker::Epoch& e : reference.epochs) {
      // Milliseconds since the start of GPS week 0, split below by the 604800000 ms of a week.
      // 2011-03-01 05:56:00 gives week 1625 and 194160 seconds.
      const qint64 ms = QDateTime(QDate(1980, 1, 6), QTime(0, 0), Qt::UTC).msecsTo(e.time);
      for (const RinexChecker::Observation& o : e.observations) {
        rinextest::ObsSpec s;
        s.sys = o.satellite.at(0).toLatin1();
        s.num = o.satellite.mid(1).toInt();
        s.week = static_cast<int>(ms / 604800000);
        s.sow = (ms % 604800000) / 1000.0;
        const Values v = valuesOf(reference, o, false);
        s.C1 = v.C1;
        s.L1 = v.L1;
        s.P2 = v.P2;
        s.L2 = v.L2;
        // The recording's loss-of-lock flags become slip counter steps.
        const int l1 = reference.typesOf(o.satellite).indexOf(QStringLiteral("L1C"));
        // Only bit 0 marks a loss of lock. A blank flag gives 32 - 48 = -16, whose lowest bit is
        // 0, so it counts as no slip. The counter lives across epochs and only grows.
        if (l1 >= 0 && (o.lli.value(l1) - '0') & 1) ++slips[o.satellite];
        // Both bands share the L1 counter, so a slip on L1 is passed on for L2 as well.
        s.slip1 = s.slip2 = slips.value(o.satellite);
        rinextest::feed(writer, rinextest::makeObs(s));
      }
    }
    // The name is copied while the writer exists; the block then destroys the writer before the
    // file is read.
    written = QString::fromLocal8Bit(writer.currentFileName());
  }
  const QStringList errors = RinexChecker::check(written);
  QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));

  // RTKLIB reads our file and writes its own view of it.
  const QString back = dir.filePath(QStringLiteral("back.obs"));
  // The output is version 3.00 for both rows, so the same type names can be looked up on both
  // sides.
  QVERIFY2(runConvbin({"-r", "rinex", "-v", "3.00", "-o", back, written}, out), qPrintable(out));
  const RinexChecker::Result got = RinexChecker::read(back);

  // Epochs are paired by index below, which needs equal counts first.
  QCOMPARE(got.epochs.size(), reference.epochs.size());
  QSet<QString> seen;
  for (int i = 0; i < reference.epochs.size(); ++i) {
    const RinexChecker::Epoch& a = reference.epochs[i];
    const RinexChecker::Epoch& b = got.epochs[i];
    QCOMPARE(b.time, a.time);
    QMap<QString, const RinexChecker::Observation*> bySat;
    for (const auto& o : b.observations) bySat[o.satellite] = &o;
    // Equal counts, together with the lookup of each reference satellite, also rule out extra
    // satellites in the file read back.
    QCOMPARE(bySat.size(), a.observations.size());
    for (const auto& o : a.observations) {
      const auto* p = bySat.value(o.satellite);
      QVERIFY2(p, qPrintable(o.satellite + QStringLiteral(" missing at ") + a.time.toString()));
      const Values va = valuesOf(reference, o, false);
      const Values vb = valuesOf(got, *p, false);
      const QString where = o.satellite + QLatin1Char(' ') + a.time.toString(Qt::ISODate);
      // One step in the third decimal, 0.001, is tolerated; a difference of 0.002 fails.
      QVERIFY2(std::fabs(va.C1 - vb.C1) < 0.0015, qPrintable(where + " C1"));
      QVERIFY2(std::fabs(va.L1 - vb.L1) < 0.0015, qPrintable(where + " L1"));
      QVERIFY2(std::fabs(va.P2 - vb.P2) < 0.0015, qPrintable(where + " P2"));
      QVERIFY2(std::fabs(va.L2 - vb.L2) < 0.0015, qPrintable(where + " L2"));
      // Loss of lock survives the trip after a satellite's first epoch.
      if (seen.contains(o.satellite)) {
        // The position of L1C is looked up for each file separately, as the two may order their
        // types differently.
        const int la = reference.typesOf(o.satellite).indexOf(QStringLiteral("L1C"));
        const int lb = got.typesOf(o.satellite).indexOf(QStringLiteral("L1C"));
        QCOMPARE(((p->lli.value(lb) - '0') & 1) == 1, ((o.lli.value(la) - '0') & 1) == 1);
      }
      // Inserted after the check, so a satellite's first epoch is exempt and each later one is
      // compared, even after a gap.
      seen.insert(o.satellite);
    }
  }
}

ZEQ_TEST_MAIN(TestRinexRtklib)
#include "test_rinexRtklib.moc"
