/*
 * Runs the program as a child process and gathers what a test wants to know about it: exit state,
 * output, memory use and listening sockets. The constructor fixes the environment and the working
 * directory, so stored settings and resource limits have to be in place before start(). Both limit
 * methods install the same kind of child modifier, of which QProcess keeps one, so a later call
 * replaces an earlier one. Output is moved from QProcess into out and err whenever it is asked
 * for, and repeated calls therefore return the whole text so far.
 */
#include "ZeqProcess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QThread>
#include <csignal>
#include <sys/resource.h>

ZeqProcess::ZeqProcess() {
  QDir().mkpath(homeDir.filePath(QStringLiteral(".config/OKV")));
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // Both variables are set, because an inherited XDG_CONFIG_HOME would take precedence over the
  // .config folder below HOME.
  env.insert(QStringLiteral("HOME"), homeDir.path());
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), homeDir.filePath(QStringLiteral(".config")));
  env.remove(QStringLiteral("DISPLAY"));
  env.remove(QStringLiteral("QT_QPA_PLATFORM"));
  proc.setProcessEnvironment(env);
  proc.setWorkingDirectory(workingDir.path());
}

ZeqProcess::~ZeqProcess() {
  if (proc.state() != QProcess::NotRunning) {
    proc.kill();
    proc.waitForFinished(5000);
  }
}

QString ZeqProcess::settingsPath() const {
  return homeDir.filePath(QStringLiteral(".config/OKV/OKV_NTRIP_Client.conf"));
}

std::unique_ptr<QSettings> ZeqProcess::settings() const {
  return std::make_unique<QSettings>(settingsPath(), QSettings::IniFormat);
}

void ZeqProcess::limitFileSize(qint64 bytes) {
  // The modifier runs in the child between fork and exec, so the limit never touches the test
  // process. Reading the old limit first keeps its hard value; only the soft one changes.
  proc.setChildProcessModifier([bytes] {
    struct rlimit limit;
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0) return;
    limit.rlim_cur = rlim_t(bytes);
    ::setrlimit(RLIMIT_FSIZE, &limit);
  });
}

void ZeqProcess::start(const QStringList& args) {
  proc.start(QStringLiteral(ZEQ_BINARY), args);
  proc.waitForStarted(10000);
}

void ZeqProcess::interrupt() { sendSignal(SIGINT); }

void ZeqProcess::sendSignal(int signalNumber) {
  // Without a running process processId() is 0, and kill() with pid 0 would signal the test's own
  // process group.
  if (proc.state() == QProcess::Running) ::kill(pid_t(proc.processId()), signalNumber);
}

void ZeqProcess::setDescriptorLimit(int limit) {
  proc.setChildProcessModifier([limit] {
    const rlimit lim{rlim_t(limit), rlim_t(limit)};
    ::setrlimit(RLIMIT_NOFILE, &lim);
  });
}

bool ZeqProcess::waitForFinished(int timeoutMs) {
  // The state is asked first, because QProcess::waitForFinished() returns false for a process that
  // has already ended.
  const bool done = proc.state() == QProcess::NotRunning || proc.waitForFinished(timeoutMs);
  out += proc.readAllStandardOutput();
  err += proc.readAllStandardError();
  return done;
}

QByteArray ZeqProcess::standardOutput() {
  out += proc.readAllStandardOutput();
  return out;
}

QByteArray ZeqProcess::standardError() {
  err += proc.readAllStandardError();
  return err;
}

qint64 ZeqProcess::residentKiB() const {
  QFile status(QStringLiteral("/proc/%1/status").arg(proc.processId()));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n')) {
    // "VmRSS:   5120 kB" becomes "5120 kB" after mid(6) and trimming, and the part before the
    // blank gives 5120.
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
  }
  return 0;
}

bool ZeqProcess::waitForListening(quint16 port, int timeoutMs) const {
  const QString fdDir = QStringLiteral("/proc/%1/fd").arg(proc.processId());
  const QDeadlineTimer deadline(timeoutMs);
  // The test comes at the end, so even a timeout of 0 gets one look at the sockets.
  do {
    // The socket inodes the process holds...
    QSet<QByteArray> inodes;
    const QDir fds(fdDir);
    for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
      const QString name = QFileInfo(QFile::symLinkTarget(fds.filePath(fd))).fileName();
      // The link target's last part reads like "socket:[12345]"; dropping eight characters in
      // front and one behind leaves the inode 12345.
      if (name.startsWith(QLatin1String("socket:["))) inodes.insert(name.mid(8).chopped(1).toLatin1());
    }
    // ...and the listening sockets of the port.
    QFile table(QStringLiteral("/proc/%1/net/tcp").arg(proc.processId()));
    if (table.open(QIODevice::ReadOnly)) {
      // The table writes ports as four upper-case hex digits: 2101 is 835 in hex and is looked up
      // as "0835".
      const QByteArray hexPort = QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
      for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        // local address, state 0A (listen), inode
        if (f.size() > 9 && f.at(1).endsWith(":" + hexPort) && f.at(3) == "0A" && inodes.contains(f.at(9))) {
          return true;
        }
      }
    }
    if (proc.state() == QProcess::NotRunning) return false;
    QThread::msleep(5);
  } while (!deadline.hasExpired());
  return false;
}
