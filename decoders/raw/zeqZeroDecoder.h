#ifndef ZEQ_ZERODECODER_H
#define ZEQ_ZERODECODER_H

#include <QByteArray>
#include <QDate>
#include <QString>
#include <functional>

#include "core/GPSDecoder.h"
#include "core/zeqOutputFile.h"

// Pass-through "decoder": saves the stream bytes unchanged into one file per
// stream and GPS day in the RINEX directory.
class zeqZeroDecoder : public GPSDecoder {
 public:
  explicit zeqZeroDecoder(const QString& staID);
  ~zeqZeroDecoder() override;

  int decode(const char* buffer, int bufLen, std::vector<std::string>& errmsg) override;

  QString currentFileName() const { return fileName; }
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
};

#endif
