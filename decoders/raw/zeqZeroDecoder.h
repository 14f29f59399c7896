#ifndef ZEQ_ZERODECODER_H
#define ZEQ_ZERODECODER_H

#include <QByteArray>
#include <QDate>
#include <QString>
#include <functional>
#include <memory>

#include "core/GPSDecoder.h"
#include "core/zeqOutputFile.h"
#include "core/zeqSettings.h"

// Pass-through "decoder": saves the stream bytes unchanged into one file per
// stream and GPS day in the RINEX directory (rnxPath as it was made with);
// a day's file is continued when rnxAppend (as last re-read) says so.
class zeqZeroDecoder : public GPSDecoder {
 public:
  zeqZeroDecoder(const QString& staID, std::shared_ptr<const zeqSettings> settings);
  ~zeqZeroDecoder() override;

  int decode(const char* buffer, int bufLen, std::vector<std::string>& errmsg) override;

  QString currentFileName() const { return fileName; }
  void setSettings(std::shared_ptr<const zeqSettings> s) { settings = std::move(s); }
  // Where the lines of a file it cannot open or write go; set by the stream
  // thread, in which it runs.
  void setLogSink(std::function<void(const QByteArray&)> sink) { rawFile.setLogSink(std::move(sink)); }

 private:
  void rotateOutputFile();
  void closeFile();

  QString fileNamePrefix;
  QString unsetVariable;  // rnxPath names it: no file is written
  QString fileName;
  zeqOutputFile rawFile;
  QDate fileDate;  // of the file last opened (or tried)
  std::shared_ptr<const zeqSettings> settings;
};

#endif
