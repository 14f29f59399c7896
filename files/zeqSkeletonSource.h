#ifndef ZEQ_SKELETONSOURCE_H
#define ZEQ_SKELETONSOURCE_H

#include <QIODevice>
#include <QString>
#include <QUrl>
#include <memory>

// Where a RINEX writer gets public header skeletons: the caster's source
// table (for the directory of the stream's network) and the download of one
// file. The stream layer provides it; without one, no public skeleton is
// fetched.
class zeqSkeletonSource {
 public:
  virtual ~zeqSkeletonSource() = default;
  // The directory of public skeletons of the mountpoint's network, as the
  // caster's source table names it (empty: none); reload: a fresh table.
  virtual QString skeletonDirectory(const QString& host, int port, const QString& mountpoint,
                                    bool reload) = 0;
  // A connection that has sent the request for url, ready to read the
  // answer; null when none could be made.
  virtual std::unique_ptr<QIODevice> request(const QUrl& url) = 0;
};

#endif
