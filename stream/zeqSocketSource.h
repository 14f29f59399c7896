#ifndef ZEQ_SOCKETSOURCE_H
#define ZEQ_SOCKETSOURCE_H

#include <QByteArray>
#include <QUrl>
#include <memory>

#include "stream/zeqByteSource.h"

class QTcpSocket;

// The bytes of a caster connection, made again at every open. The caster's
// answer is read through the socket; the stream's bytes then straight from
// its descriptor, which outlives the socket.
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

  // The current connection until the first read after the caster's answer
  // (null before the first open and after release).
  QTcpSocket* connection() const { return socket.get(); }

 private:
  // Takes what the kernel holds into buffer; false when nothing came. The
  // first recv takes firstFlags (0 waits on a blocking descriptor).
  bool receive(QByteArray& buffer, int firstFlags);
  // The descriptor's reads wait, its time-out set by setReceiveTimeout:
  // false when the system refuses (the reads then poll).
  static bool makeBlocking(int fd);
  // What was known of the last connection.
  void forgetConnection();
  // From the socket to a descriptor of our own, when one is left.
  void takeDescriptor();
  bool ownsDescriptor() const { return !socket && fd >= 0; }
  bool setReceiveTimeout(int msecs);

  const QUrl mountPoint;
  const QByteArray latitude;
  const QByteArray longitude;
  const QByteArray nmea;
  std::unique_ptr<QTcpSocket> socket;
  // The caster closed the connection, or it failed, since the open.
  bool ended = false;
  // The socket's buffer (the bytes that came with the answer) is read:
  // from then on only the descriptor holds bytes, and only its reads here
  // can find the connection ended.
  bool direct = false;
  int fd = -1;
  // Reads block in recv, with the socket's time-out (receiveTimeoutMs).
  bool blocking = false;
  int receiveTimeoutMs = -1;
  // The most one pass takes, from the socket's read buffer size at open.
  qsizetype readCap = 0;
};

#endif
