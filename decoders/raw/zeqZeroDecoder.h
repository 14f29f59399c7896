#ifndef ZEQ_ZERODECODER_H
#define ZEQ_ZERODECODER_H

#include <QDate>
#include <QString>

#include "core/GPSDecoder.h"

class QFile;

// Pass-through "decoder": saves the stream bytes unchanged into one file per
// stream and GPS day in the RINEX directory.
class zeqZeroDecoder : public GPSDecoder {
 public:
  explicit zeqZeroDecoder(const QString& staID);
  ~zeqZeroDecoder() override;

  int decode(const char* buffer, int bufLen, std::vector<std::string>& errmsg) override;

  QString currentFileName() const { return fileName; }

 private:
  void rotateOutputFile();
  void closeFile();

  QString fileNamePrefix;
  QString fileName;
  QFile* rawFile = nullptr;
  QDate fileDate;
};

#endif
