#include "core/zeqGetThread.h"

#include <QTcpSocket>

QTcpSocket* zeqGetThread::openStreamConnection(const QUrl&, const QByteArray&, const QByteArray&,
                                               const QByteArray&, int, QString& msg) {
  msg += QStringLiteral("Connect timeout\n");
  return nullptr;
}
