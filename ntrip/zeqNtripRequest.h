#ifndef ZEQ_NTRIPREQUEST_H
#define ZEQ_NTRIPREQUEST_H

#include <QByteArray>
#include <QString>
#include <QTime>
#include <QUrl>
#include <memory>

#include "core/zeqProxy.h"

class QTcpSocket;

// The NTRIP request of a stream (or a source table or a skeleton file): the
// request bytes, the GGA sentence of a virtual reference station, and the
// connection that sends them.
class zeqNtripRequest {
 public:
  // The request bytes for url: origin form ("GET /MOUNT HTTP/1.0") to the
  // caster itself, absolute form when viaProxy. utc is the time of the GGA
  // sentence (if the request carries one).
  static QByteArray request(const QUrl& url, const QByteArray& latitude,
                            const QByteArray& longitude, const QByteArray& nmea, bool viaProxy,
                            const QTime& utc);
  // "$GPGGA,...*cs\r\n" for a position in decimal degrees (texts).
  static QByteArray ggaSentence(const QByteArray& latitude, const QByteArray& longitude,
                                const QTime& utc);
  // Connects (directly or through the proxy) and writes the request;
  // returns the connected socket or null, with
  // one line appended to msg that names the end that failed (proxy or
  // caster, host and port, never the account) and why, e.g. "cannot connect
  // to caster host:2101: Connect timeout\n" or "cannot send the request to
  // proxy host:8080: Write timeout\n"; nothing when stopped. Every wait
  // honours the calling thread's stop request. The socket's read buffer is
  // bounded (1 MiB).
  static std::unique_ptr<QTcpSocket> openConnection(const QUrl& url, const QByteArray& latitude,
                                                    const QByteArray& longitude,
                                                    const QByteArray& nmea, const zeqProxy& proxy,
                                                    int timeOut, QString& msg);
};

#endif
