/*
 * Runs str2str as a child process between a TestCaster, which supplies the data, and the NTRIP
 * clients of a test. Data flows from the feeder over TCP into str2str and out through its caster
 * on casterPort. start() creates the feeder and picks the port once, then hands over to restart(),
 * so stopping and restarting keeps both ports and streamUrl() stays valid.
 */
#include "support/Str2strCaster.h"

#include "support/SelfConnection.h"

#include <QFile>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QThread>

QString Str2strCaster::program() { return QStandardPaths::findExecutable(QStringLiteral("str2str")); }

Str2strCaster::Str2strCaster(const QString& mountpoint, const QString& strFields,
                             const QString& user, const QString& password)
    : mountpoint(mountpoint), strFields(strFields), user(user), password(password) {
  str2str.setProcessChannelMode(QProcess::MergedChannels);
}

Str2strCaster::~Str2strCaster() { stop(); }

bool Str2strCaster::start(const Feed& feed, QString* why) {
  if (!feeder) {
    feeder = std::make_unique<TestCaster>();
    feeder->setConnectScript(feed.script.steps.isEmpty()
                                 ? TestCaster::paced(feed.bytes, feed.chunkBytes, feed.intervalMs)
                                 : feed.script);
    casterPort = TestCaster::refusedPort();
  }
  return restart(why);
}

// Needs the feeder that start() creates and a process that is not running, so call stop() first
// when one is.
bool Str2strCaster::restart(QString* why) {
  const QString out = QStringLiteral("ntripc://%1:%2@:%3/%4:%4;%5")
                          .arg(user, password)
                          .arg(casterPort)
                          .arg(mountpoint, strFields);
  str2str.setProgram(program());
  str2str.setArguments({QStringLiteral("-in"),
                        QStringLiteral("tcpcli://127.0.0.1:%1").arg(feeder->port()),
                        QStringLiteral("-out"), out});
  str2str.start();
  if (!str2str.waitForStarted(5000)) {
    if (why) *why = QStringLiteral("str2str did not start");
    return false;
  }
  // A started process may not be listening yet, so the port is probed up to 100 times, each try
  // taking at most about 150 ms.
  for (int i = 0; i < 100; ++i) {
    QTcpSocket probe;
    probe.connectToHost(QStringLiteral("127.0.0.1"), casterPort);
    if (probe.waitForConnected(100) && !selfConnected(probe)) return true;
    // Frees the probe's local port before the pause; a self-connected probe would otherwise keep
    // str2str from binding it.
    probe.abort();
    QThread::msleep(50);
  }
  if (why) *why = QString::fromLocal8Bit(str2str.readAll());
  return false;
}

Str2strCaster::Feed Str2strCaster::recording(const QString& path, int intervalMs) {
  Feed feed;
  QFile file(path);
  // A file that cannot be opened leaves the bytes empty and reports no error here.
  if (file.open(QIODevice::ReadOnly)) feed.bytes = file.readAll();
  feed.intervalMs = intervalMs;
  return feed;
}

void Str2strCaster::stop() {
  if (str2str.state() == QProcess::NotRunning) return;
  str2str.kill();
  // Waits for the process to end, so that its port can be bound again by restart().
  str2str.waitForFinished(5000);
}

QUrl Str2strCaster::streamUrl(const QString& pass) const {
  QUrl url;
  url.setHost(QStringLiteral("127.0.0.1"));
  url.setPort(casterPort);
  url.setPath(QLatin1Char('/') + mountpoint);
  url.setUserName(user);
  url.setPassword(pass.isEmpty() ? password : pass);
  return url;
}
