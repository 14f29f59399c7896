#ifndef ZEQ_FILESOURCE_H
#define ZEQ_FILESOURCE_H

#include <QByteArray>
#include <QFile>
#include <QString>

#include "stream/zeqByteSource.h"

// The bytes of a recorded stream, 64 KiB a read, opened when the stream is
// made; it never needs a connection.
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
  QByteArray failure;
};

#endif
