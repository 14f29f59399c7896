#ifndef ZEQ_SOCKETSOURCE_H
#define ZEQ_SOCKETSOURCE_H

#include <QByteArray>
#include <QUrl>
#include <memory>

#include "stream/zeqByteSource.h"

class QTcpSocket;

// The bytes of a caster connection, made again at every open.
class zeqSocketSource : public zeqByteSource {
 public:
  zeqSocketSource(const QUrl& mountPoint, const QByteArray& latitude, const QByteArray& longitude,
                  const QByteArray& nmea);
  ~zeqSocketSource() override;

  bool live() const override { return true; }
  Opening open(int timeOutMs, const zeqProxy& proxy) override;
  bool lost() const override;
  Read read(QByteArray& buffer, int timeOutMs) override;
  void release() override;

  // The current connection (null before the first open and after release).
  QTcpSocket* connection() const { return socket.get(); }

 private:
  const QUrl mountPoint;
  const QByteArray latitude;
  const QByteArray longitude;
  const QByteArray nmea;
  std::unique_ptr<QTcpSocket> socket;
};

#endif
