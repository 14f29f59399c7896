#ifndef ZEQ_OUTPUTFILE_H
#define ZEQ_OUTPUTFILE_H

#include <QByteArray>
#include <QString>
#include <functional>

// One output file of the program (RINEX, navigation, correction, ASCII, raw
// file or the log). A symbolic link at the name is refused, so that no file
// outside the configured directory is ever written. A record is written
// whole or not at all: after a short or failed write the file is cut back to
// its size before the record (a device cannot be cut). Failures are said
// through the log sink, once per file until writing works again, which is
// said too; every lost record marks the process-wide lost-output fact.
class zeqOutputFile {
 public:
  using LogSink = std::function<void(const QByteArray&)>;
  enum Mode { Truncate, Append };

  // who begins every line ("ABCD0: "); what names the file in the line of a
  // failed opening ("RINEX file").
  explicit zeqOutputFile(const QByteArray& who = QByteArray(), const QByteArray& what = QByteArray());
  ~zeqOutputFile();
  zeqOutputFile(const zeqOutputFile&) = delete;
  zeqOutputFile& operator=(const zeqOutputFile&) = delete;

  void setLogSink(LogSink sink) { logSink = std::move(sink); }
  // The failure is said once for all files until writing works again, not
  // once per file: for outputs with short periods.
  void sayFailureOnceAcrossFiles() { acrossFiles = true; }

  // Opens path for writing, created when missing; the file open before is
  // closed first. False when it cannot be opened (said as a failure).
  bool open(const QString& path, Mode mode);
  // The output cannot be written at all, for the reason given (said as a
  // failure, in these words).
  void refuse(const QByteArray& reason);
  void close();
  bool isOpen() const { return fd >= 0; }
  const QString& fileName() const { return name; }

  // False when the record did not reach the file (it left nothing there).
  bool write(const QByteArray& record) { return write(record.constData(), record.size()); }
  bool write(const char* data, qint64 size);
  // Cuts the ending off when the file ends with it.
  void dropEnding(const QByteArray& ending);

  // Whether any output of this process was lost.
  static bool outputLost();

 private:
  void failed(const QByteArray& line);
  void failedWrite(int error);
  void worked();

  QByteArray who;
  QByteArray what;
  QString name;
  int fd = -1;
  bool failing = false;  // a failure is said; the first success is said too
  QString failingName;   // the file of the failure said
  bool acrossFiles = false;
  LogSink logSink;
};

#endif
