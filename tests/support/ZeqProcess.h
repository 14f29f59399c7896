#ifndef ZEQ_TESTS_ZEQPROCESS_H
#define ZEQ_TESTS_ZEQPROCESS_H

#include <QProcess>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

// The zeq executable run as a user would: a temporary home holding its own
// settings store, and a temporary working directory, so that nothing it
// writes lands in the test's directory and no real settings are read.
class ZeqProcess {
 public:
  ZeqProcess();
  ~ZeqProcess();

  QString home() const { return homeDir.path(); }
  QString workDir() const { return workingDir.path(); }
  QString homeFile(const QString& name) const { return homeDir.filePath(name); }
  QString settingsPath() const;
  // The store as the program will read it (written on destruction of the
  // returned object; set values before start()).
  std::unique_ptr<QSettings> settings() const;

  QProcess& process() { return proc; }
  // The host's limit of the size of any file the program writes (set before
  // start()).
  void limitFileSize(qint64 bytes);
  void start(const QStringList& args);
  // SIGINT, as Ctrl-C on the terminal.
  void interrupt();
  // Any signal (SIGTERM of a service manager, SIGHUP of a closed terminal).
  void sendSignal(int signalNumber);
  // The descriptor limit of the program (soft and hard; set before start(),
  // for the child process only).
  void setDescriptorLimit(int limit);
  bool waitForFinished(int timeoutMs = 30000);
  int exitCode() const { return proc.exitCode(); }
  bool exitedNormally() const { return proc.exitStatus() == QProcess::NormalExit; }
  QByteArray standardOutput();
  QByteArray standardError();
  // VmRSS of the running process in KiB (0 when unknown).
  qint64 residentKiB() const;
  // Waits until the program itself listens on port. A client started before
  // that may meet another process that had the same port a moment ago.
  bool waitForListening(quint16 port, int timeoutMs = 20000) const;

 private:
  QTemporaryDir homeDir;
  QTemporaryDir workingDir;
  QProcess proc;
  QByteArray out;
  QByteArray err;
};

#endif
