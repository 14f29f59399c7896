#ifndef ZEQ_SKELETONDOWNLOAD_H
#define ZEQ_SKELETONDOWNLOAD_H

#include "core/zeqProxy.h"
#include "files/zeqSkeletonSource.h"

// Public header skeletons over NTRIP: the directory from the caster's source
// table, the file by an HTTP request (10 s waits, never with the stream's
// account), both through the stream's proxy.
class zeqSkeletonDownload : public zeqSkeletonSource {
 public:
  void setProxy(const zeqProxy& p) { proxy = p; }

  QString skeletonDirectory(const QString& host, int port, const QString& mountpoint,
                            bool reload) override;
  std::unique_ptr<QIODevice> request(const QUrl& url) override;

 private:
  zeqProxy proxy;
};

#endif
