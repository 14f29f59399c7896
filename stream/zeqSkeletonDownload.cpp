/*
 * Passes skeleton look-ups and downloads on to the NTRIP helpers, with the proxy last given to
 * setProxy.
 */
#include "stream/zeqSkeletonDownload.h"

#include <QTcpSocket>

#include "ntrip/zeqNtripRequest.h"
#include "ntrip/zeqSourceTable.h"

namespace {
const int kWaitMs = 10000;
}  // namespace

QString zeqSkeletonDownload::skeletonDirectory(const QString& host, int port,
                                               const QString& mountpoint, bool reload) {
  QStringList table;
  zeqSourceTable::fetchSourceTable(host, port, table, reload, proxy);
  return zeqSourceTable::skeletonDirectory(table, mountpoint);
}

std::unique_ptr<QIODevice> zeqSkeletonDownload::request(const QUrl& url) {
  // The notes are dropped and the position and NMEA arguments left empty; the caller gets nothing
  // but the returned device to judge the request by.
  QString notes;
  return zeqNtripRequest::openConnection(url, QByteArray(), QByteArray(), QByteArray(), proxy,
                                         kWaitMs, notes);
}
