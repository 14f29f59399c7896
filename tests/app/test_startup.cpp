/*
 * Checks how zeq starts up, in two ways. The command line parser is called directly with a
 * hand-built argument array, while defaults, list trimming and logging are checked by running the
 * real binary in a temporary home directory. Those tests write the settings file first if they
 * need one, run zeq with -nw and no streams, so that it ends by itself, and then read back what it
 * left. The settings file is the only input shared between test and child process, so both sides
 * must agree on its path.
 */
#include <QtTest>

#include "app/zeqStartup.h"

namespace {
// Builds an argc/argv pair from a string list, with the program name at index 0, so {"-nw"} gives
// an argc of 2. The pointers refer to bytes owned by storage, so the object must outlive every use
// of argv(). No null pointer follows the last argument; a reader has to stop at argc.
struct Args {
  explicit Args(const QStringList& list) {
    storage << QByteArray("zeq");
    for (const QString& s : list) storage << s.toLocal8Bit();
    // Pointers are taken in a second pass, once storage has its final content and no longer
    // changes.
    for (const QByteArray& b : storage) pointers.push_back(b.constData());
  }
  int argc() const { return int(pointers.size()); }
  const char* const* argv() const { return pointers.data(); }
  QList<QByteArray> storage;
  std::vector<const char*> pointers;
};

// Where QSettings keeps its native file on Linux when the configuration directory is
// $HOME/.config. This holds for the child only because runZeq sets HOME and removes
// XDG_CONFIG_HOME.
QString settingsFile(const QString& home) {
  return home + QStringLiteral("/.config/OKV/OKV_NTRIP_Client.conf");
}

struct RunResult {
  // Stays -1 when zeq does not start or does not finish in time, and runZeq sets it to -1 after a
  // crash, so such a run matches neither of the expected codes 0 and 2.
  int exitCode = -1;
  QByteArray out;
  QByteArray err;
};

// Runs zeq to its end with the given home directory and collects exit code and output. After a
// timeout the result keeps its initial values, with both output arrays empty.
RunResult runZeq(const QString& home, const QStringList& args) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("HOME"), home);
  // If set, this variable would take precedence over $HOME/.config, and zeq would use a settings
  // file outside the temporary home.
  env.remove(QStringLiteral("XDG_CONFIG_HOME"));
  p.setProcessEnvironment(env);
  p.setWorkingDirectory(home);  // nothing it writes lands beside the test
  p.start(QStringLiteral(ZEQ_BINARY), args);
  RunResult r;
  if (!p.waitForFinished(20000)) {
    p.kill();
    // Waits for the killed process to be gone, so that the QProcess is not destroyed while its
    // child still runs.
    p.waitForFinished();
    return r;
  }
  r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.out = p.readAllStandardOutput();
  r.err = p.readAllStandardError();
  return r;
}
}  // namespace

class TestStartup : public QObject {
  Q_OBJECT
 private slots:
  // Each row gives the arguments and then the expected values in the order of the columns. A file
  // or format option selects offline mode and turns the window off, even when its value is
  // missing, while a date alone does neither.
  void commandLine_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("gui");
    QTest::addColumn<bool>("offline");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("time");
    QTest::newRow("none") << QStringList() << true << false << QByteArray() << QByteArray()
                          << QString() << QString();
    QTest::newRow("-nw") << QStringList{"-nw"} << false << false << QByteArray() << QByteArray()
                         << QString() << QString();
    QTest::newRow("offline")
        << QStringList{"--file", "data.rtcm", "--format", "RTCM_3", "--date", "2008-12-01",
                       "--time", "10:00:00"}
        << false << true << QByteArray("data.rtcm") << QByteArray("RTCM_3") << "2008-12-01"
        << "10:00:00";
    QTest::newRow("one dash") << QStringList{"-file", "a", "-format", "RTIGS"} << false << true
                              << QByteArray("a") << QByteArray("RTIGS") << QString() << QString();
    QTest::newRow("--file last") << QStringList{"--file"} << false << true << QByteArray()
                                 << QByteArray() << QString() << QString();
    QTest::newRow("date alone") << QStringList{"--date", "2008-12-01"} << true << false
                                << QByteArray() << QByteArray() << "2008-12-01" << QString();
    QTest::newRow("later wins") << QStringList{"-file", "a", "-file", "b"} << false << true
                                << QByteArray("b") << QByteArray() << QString() << QString();
    // The word after --file is taken as its value whatever it looks like, so -nw ends up as the
    // file name and is not read as an option.
    QTest::newRow("value is -nw") << QStringList{"--file", "-nw"} << false << true
                                  << QByteArray("-nw") << QByteArray() << QString() << QString();
    QTest::newRow("case sensitive") << QStringList{"--FILE", "x", "-NW"} << true << false
                                    << QByteArray() << QByteArray() << QString() << QString();
  }
  void commandLine() {
    QFETCH(QStringList, args);
    QFETCH(bool, gui);
    QFETCH(bool, offline);
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, format);
    QFETCH(QString, date);
    QFETCH(QString, time);
    const Args a(args);
    const zeqStartup::CommandLine cl = zeqStartup::parseCommandLine(a.argc(), a.argv());
    QCOMPARE(cl.guiEnabled, gui);
    QCOMPARE(cl.offline, offline);
    QCOMPARE(cl.fileName, file);
    QCOMPARE(cl.format, format);
    QCOMPARE(cl.dateText, date);
    QCOMPARE(cl.timeText, time);
  }

  void emptyStoreGetsDefaultsReadableByOwnerOnly() {
    QTemporaryDir home;
    const RunResult r = runZeq(home.path(), {"-nw"});
    QCOMPARE(r.exitCode, 0);
    const QString path = settingsFile(home.path());
    QVERIFY(QFile::exists(path));
    // The mask keeps only the read and write bits of group and others, and none may remain. Mode
    // 0600 gives an empty set and passes; 0640 leaves ReadGroup and fails.
    QCOMPARE(QFile(path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                          QFileDevice::WriteGroup | QFileDevice::WriteOther),
             QFileDevice::Permissions());
    QSettings s(path, QSettings::IniFormat);
    QCOMPARE(s.value("rnxIntr").toString(), QString("15 min"));
    QCOMPARE(s.value("casterPort").toInt(), 2101);
    QCOMPARE(s.value("waitTime").toInt(), 5);
    QCOMPARE(s.value("corrTime").toString(), QString("5"));
    QVERIFY(s.contains("obsRate"));
    QVERIFY(!s.contains("rnxPath"));
  }

  void storeWithAnyKeyGetsNoDefaults() {
    QTemporaryDir home;
    {
      // The block makes QSettings write the file in its destructor, before zeq is started. The
      // same pattern is used wherever a test prepares the store.
      QSettings s(settingsFile(home.path()), QSettings::IniFormat);
      s.setValue("font", "Sans,10");
    }
    QCOMPARE(runZeq(home.path(), {"-nw"}).exitCode, 0);
    QSettings s(settingsFile(home.path()), QSettings::IniFormat);
    QVERIFY(!s.contains("rnxIntr"));
    // The exact key list shows that the run itself added nothing to the store either.
    QCOMPARE(s.allKeys(), QStringList{"font"});
  }

  void casterHostListKeepsFiveEntries_data() {
    QTest::addColumn<int>("entries");
    QTest::addColumn<int>("kept");
    QTest::newRow("7") << 7 << 5;
    QTest::newRow("5") << 5 << 5;
    QTest::newRow("2") << 2 << 2;
  }
  void casterHostListKeepsFiveEntries() {
    QFETCH(int, entries);
    QFETCH(int, kept);
    QTemporaryDir home;
    QStringList list;
    for (int i = 0; i < entries; ++i) list << QStringLiteral("caster%1").arg(i);
    {
      QSettings s(settingsFile(home.path()), QSettings::IniFormat);
      s.setValue("casterHostList", list);
    }
    QCOMPARE(runZeq(home.path(), {"-nw"}).exitCode, 0);
    QSettings s(settingsFile(home.path()), QSettings::IniFormat);
    // The first entries survive: with 7 stored, caster0 to caster4 remain and the last two are
    // dropped. With 2, mid(0, 2) is the whole list.
    QCOMPARE(s.value("casterHostList").toStringList(), list.mid(0, kept));
  }

  void logIsEmptiedOrAppendedToAtTheFirstLine_data() {
    QTest::addColumn<int>("rnxAppend");
    QTest::addColumn<int>("lines");
    QTest::newRow("truncate") << 0 << 1;
    QTest::newRow("append") << 2 << 2;
  }
  void logIsEmptiedOrAppendedToAtTheFirstLine() {
    QFETCH(int, rnxAppend);
    QFETCH(int, lines);
    QTemporaryDir home;
    const QString log = home.filePath("zeq.log");
    {
      QSettings s(settingsFile(home.path()), QSettings::IniFormat);
      s.setValue("logFile", log);
      s.setValue("rnxAppend", rnxAppend);
    }
    QCOMPARE(runZeq(home.path(), {"-nw"}).exitCode, 0);
    // The second run finds the log of the first. Truncating leaves one start line, appending
    // leaves two, and the configuration line follows the same count.
    QCOMPARE(runZeq(home.path(), {"-nw"}).exitCode, 0);
    QFile f(log);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray content = f.readAll();
    QCOMPARE(content.count("============ Start ZEQ ============"), lines);
    QCOMPARE(content.count("Configuration read: 0 stream(s)\n"), lines);
    const QByteArray first = content.left(content.indexOf('\n'));
    // Matches the entire first line, anchored at both ends: a date and a time of two-digit groups,
    // as in "08-12-01 10:00:00", and then the start text.
    static const QRegularExpression stamp(
        "^\\d\\d-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d ============ Start ZEQ ============$");
    QVERIFY2(stamp.match(QString::fromLatin1(first)).hasMatch(), first.constData());
  }

  // The log is output too: a run without it does not end with 0.
  void unopenableLogIsSaidOnce() {
    QTemporaryDir home;
    {
      QSettings s(settingsFile(home.path()), QSettings::IniFormat);
      // The directory is never created, so opening the log fails. The message must appear once for
      // the whole run, not once for each line that would have been logged.
      s.setValue("logFile", home.filePath("missing-dir/zeq.log"));
    }
    const RunResult r = runZeq(home.path(), {"-nw"});
    QCOMPARE(r.exitCode, 2);
    QCOMPARE(r.err.count("cannot open log file"), 1);
  }
};

// Creates a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestStartup)
#include "test_startup.moc"
