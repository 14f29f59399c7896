// zeq without options opens the main window and runs until it is closed.
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>

namespace {
QProcessEnvironment windowEnvironment(const QString& home) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("HOME"), home);
  env.remove(QStringLiteral("XDG_CONFIG_HOME"));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  return env;
}

// Starts the program's window with its own home; true once it is still open
// after a moment.
bool startWindow(QProcess& zeq, const QString& home) {
  zeq.setProcessEnvironment(windowEnvironment(home));
  zeq.setWorkingDirectory(home);
  zeq.start(QStringLiteral(ZEQ_BINARY), QStringList());
  return zeq.waitForStarted(5000) && !zeq.waitForFinished(1500);
}
}  // namespace

class TestWindowMode : public QObject {
  Q_OBJECT
 private slots:
  // The stored font may be empty or unreadable; the picture of the window
  // icon may be missing from the build. Neither keeps the window from opening.
  void windowOpensWithoutOptions_data() {
    QTest::addColumn<QString>("font");
    QTest::newRow("no font") << QString();
    QTest::newRow("unreadable font") << QStringLiteral("no font at all,,,");
    QTest::newRow("a font") << QStringLiteral("Sans Serif,14,-1,5,400,0,0,0,0,0,0,0,0,0,0,1");
  }
  void windowOpensWithoutOptions() {
    QFETCH(QString, font);
    QTemporaryDir home;
    if (!font.isEmpty()) {
      QSettings s(home.filePath(".config/OKV/OKV_NTRIP_Client.conf"), QSettings::IniFormat);
      s.setValue("font", font);
    }
    QProcess zeq;
    QVERIFY2(startWindow(zeq, home.path()), zeq.readAllStandardError().constData());
    zeq.terminate();
    QVERIFY(zeq.waitForFinished(5000));
    QVERIFY(!zeq.readAllStandardError().contains("not available"));
  }

  // Ctrl-C in the terminal, a service manager's SIGTERM or a closed
  // terminal's SIGHUP ends the window's run as closing it does, without
  // asking.
  void stopSignalEndsTheRun_data() {
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("Ctrl-C") << int(SIGINT) << QByteArray("Program Interrupted by Ctrl-C\n");
    QTest::newRow("SIGTERM") << int(SIGTERM) << QByteArray("Program Interrupted by SIGTERM\n");
    QTest::newRow("SIGHUP") << int(SIGHUP) << QByteArray("Program Interrupted by SIGHUP\n");
  }
  void stopSignalEndsTheRun() {
    QFETCH(int, signalNumber);
    QFETCH(QByteArray, line);
    QTemporaryDir home;
    QProcess zeq;
    QVERIFY2(startWindow(zeq, home.path()), zeq.readAllStandardError().constData());
    ::kill(pid_t(zeq.processId()), signalNumber);
    QVERIFY(zeq.waitForFinished(10000));
    QCOMPARE(zeq.exitStatus(), QProcess::NormalExit);
    QCOMPARE(zeq.exitCode(), 0);
    const QByteArray out = zeq.readAllStandardOutput();
    QVERIFY2(out.contains(line), out.constData());
  }
};

QTEST_GUILESS_MAIN(TestWindowMode)
#include "test_windowMode.moc"
