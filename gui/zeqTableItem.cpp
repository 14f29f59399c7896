/*
 * A table cell that adds up the byte counts signalled by a thread and shows the total, changing
 * both under one mutex.
 */
#include "gui/zeqTableItem.h"

#include <QCoreApplication>
#include <QMutexLocker>

#include "stream/zeqGetThread.h"

zeqTableItem::zeqTableItem() : QTableWidgetItem(QTableWidgetItem::Type) {
  setText(counterText(0.0));
}

zeqTableItem::~zeqTableItem() = default;

void zeqTableItem::connectByteCounter(zeqGetThread* thread) {
  // Connecting the same thread twice keeps one connection, so its bytes are not counted double.
  connect(thread, &zeqGetThread::newBytes, this, &zeqTableItem::slotNewBytes,
          Qt::ConnectionType(Qt::AutoConnection | Qt::UniqueConnection));
}

QString zeqTableItem::counterText(double total) {
  // 999 stays in bytes; 1500 shows as 1.5 kb.
  if (total < 1000) return QStringLiteral("%1 byte(s)").arg(static_cast<qint64>(total));
  if (total < 1000000) return QStringLiteral("%1 kb").arg(total / 1000, 5, 'g');
  return QStringLiteral("%1 Mb").arg(total / 1000000, 5, 'g');
}

void zeqTableItem::resetCounter() {
  // Counts still queued from before the reset would otherwise be added to the new total.
  QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
  QMutexLocker locker(&counterMutex);
  totalBytes = 0.0;
  setText(counterText(totalBytes));
}

void zeqTableItem::slotNewBytes(QByteArray, double nbyte) {
  QMutexLocker locker(&counterMutex);
  totalBytes += nbyte;
  setText(counterText(totalBytes));
}
