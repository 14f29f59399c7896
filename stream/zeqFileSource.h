#ifndef ZEQ_FILESOURCE_H
#define ZEQ_FILESOURCE_H

#include <QByteArray>
#include <QFile>
#include <QString>

#include "stream/zeqByteSource.h"

// The bytes of a recorded stream, 64 KiB a read, opened when the stream is
// made; it never needs a connection. A pipe or device may keep its bytes
// waiting: its reads wait as a connection's do, and a stop request ends them.
class zeqFileSource : public zeqByteSource {
 public:
  explicit zeqFileSource(const QString& fileName);

  // Whether the file could be opened for reading.
  bool isOpen() const { return file.isOpen(); }

  bool live() const override { return false; }
  Opening open(int timeOutMs, const zeqProxy& proxy) override;
  bool lost() const override { return false; }
  Read read(QByteArray& buffer, int timeOutMs) override;
  QByteArray endFailure() const override { return failure; }

 private:
  QFile file;
  bool waitsForBytes = false;  // not a regular file
  QByteArray failure;
};

#endif
