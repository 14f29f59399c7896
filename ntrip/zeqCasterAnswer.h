#ifndef ZEQ_CASTERANSWER_H
#define ZEQ_CASTERANSWER_H

#include <QByteArray>

class QTcpSocket;

// The caster's answer to a stream request, read within one deadline: a
// caster that trickles bytes or header lines cannot hold the stream, and a
// line over 8 KiB or more than 100 header lines are a wrong answer. An HTTP
// "200 OK" header is skipped to the line after it.
class zeqCasterAnswer {
 public:
  enum Kind {
    Stream,        // "ICY 200 OK": the data follows
    Unauthorized,  // the account was refused
    Wrong,         // anything else; text holds what to quote
    Timeout,       // no whole line in time
    Stopped        // the thread was asked to stop
  };
  struct Result {
    Kind kind = Timeout;
    QByteArray text;  // the answer line (at most 256 bytes of an overlong one)
  };

  static Result read(QTcpSocket* socket, int timeOutMs);
};

#endif
