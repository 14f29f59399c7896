#ifndef ZEQ_GETTHREAD_H
#define ZEQ_GETTHREAD_H

#include <QByteArray>
#include <QThread>
#include <QUrl>

class QTcpSocket;

// Retrieval thread of one stream.
class zeqGetThread : public QThread {
  Q_OBJECT
 public:
  // Connects (directly or through the configured proxy) and writes one NTRIP
  // request; returns the connected socket (owned by the caller) or null, with
  // "Connect timeout\n" or "Write timeout\n" appended to msg. Every wait
  // honours the calling thread's interruption request.
  static QTcpSocket* openStreamConnection(const QUrl& url, const QByteArray& latitude,
                                          const QByteArray& longitude, const QByteArray& nmea,
                                          int timeOut, QString& msg);
};

#endif
