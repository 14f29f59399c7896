#ifndef ZEQ_PROXY_H
#define ZEQ_PROXY_H

#include <QString>

// The HTTP proxy of every NTRIP request (settings proxyHost and proxyPort);
// an empty host means none.
struct zeqProxy {
  QString host;
  int port = 0;
};

#endif
