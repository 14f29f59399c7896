#ifndef ZEQ_CORRECTIONFILE_H
#define ZEQ_CORRECTIONFILE_H

#include <QByteArray>
#include <QFile>
#include <QString>
#include <functional>

// The correction file of one stream in the directory corrPath: the lines of
// the current period (corrIntr), named from the station, the day of year,
// the period and ".YYC"; each period starts a new file. A file that cannot
// be opened is said once in the log; the lines still go elsewhere.
class zeqCorrectionFile {
 public:
  // Nothing is written when corrPath is empty.
  zeqCorrectionFile(const QString& staID, std::function<void(const QByteArray&)> log);

  bool enabled() const { return !stem.isEmpty(); }
  // One line (its line end added) into the file of the current period.
  void write(const QString& line);

 private:
  void reopen();

  QString staID;
  QString stem;
  QString currentName;
  QString corrIntr;
  int settingsRead = 0;  // settings generation of corrIntr
  QFile file;
  std::function<void(const QByteArray&)> log;
};

#endif
