#include "ZeqProcess.h"

#include <QDir>
#include <QFile>
#include <csignal>
#include <sys/resource.h>

ZeqProcess::ZeqProcess() {
  QDir().mkpath(homeDir.filePath(QStringLiteral(".config/OKV")));
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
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
  if (proc.state() == QProcess::Running) ::kill(pid_t(proc.processId()), signalNumber);
}

void ZeqProcess::setDescriptorLimit(int limit) {
  proc.setChildProcessModifier([limit] {
    const rlimit lim{rlim_t(limit), rlim_t(limit)};
    ::setrlimit(RLIMIT_NOFILE, &lim);
  });
}

bool ZeqProcess::waitForFinished(int timeoutMs) {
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
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
  }
  return 0;
}
