#ifndef ZEQ_CORRECTIONFILE_H
#define ZEQ_CORRECTIONFILE_H

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

#include "core/zeqOutputFile.h"
#include "core/zeqSettings.h"

// The correction file of one stream in the directory corrPath: the lines of
// the current period (corrIntr), named from the station, the day of year,
// the period and ".YYC"; each period starts a new file. A name another
// stream's file holds gets "_2" (then "_3", ...) before the ".". A file
// that cannot be opened or written is said once in the log; the lines still
// go elsewhere.
class zeqCorrectionFile {
 public:
  // Nothing is written when corrPath is empty.
  zeqCorrectionFile(const QString& staID, std::shared_ptr<const zeqSettings> settings,
                    std::function<void(const QByteArray&)> log);
  ~zeqCorrectionFile();
  zeqCorrectionFile(const zeqCorrectionFile&) = delete;
  zeqCorrectionFile& operator=(const zeqCorrectionFile&) = delete;

  bool enabled() const { return configured; }
  // The options as re-read: a changed corrIntr takes effect with the next
  // line (the directory stays).
  void setSettings(std::shared_ptr<const zeqSettings> s) { settings = std::move(s); }
  // One line (its line end added) into the file of the current period.
  void write(const QString& line);

 private:
  void reopen();

  QString staID;
  bool configured = false;
  QString stem;
  QString unsetVariable;  // corrPath names it: no file is written
  QString currentName;
  std::shared_ptr<const zeqSettings> settings;
  zeqOutputFile file;
};

#endif
