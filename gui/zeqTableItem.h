#ifndef ZEQ_TABLEITEM_H
#define ZEQ_TABLEITEM_H

#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QTableWidgetItem>

class zeqGetThread;

// The "bytes" cell of a stream-table row: counts what its stream reports
// and shows the total in byte(s), kb or Mb (decimal units). The table owns
// and deletes it; its connections go with it.
class zeqTableItem : public QObject, public QTableWidgetItem {
  Q_OBJECT
 public:
  zeqTableItem();
  ~zeqTableItem() override;

  // Counts the thread's newBytes from now on; connecting the same thread
  // again adds no second count.
  void connectByteCounter(zeqGetThread* thread);

  // Back to 0 byte(s); counts of earlier streams still on their way to the
  // cell are dropped.
  void resetCounter();

  // The text for a total number of bytes.
  static QString counterText(double totalBytes);

 public slots:
  void slotNewBytes(QByteArray staID, double nbyte);

 private:
  double totalBytes = 0.0;
  QMutex counterMutex;
};

#endif
