#ifndef ZEQ_SOURCETABLEFETCH_H
#define ZEQ_SOURCETABLEFETCH_H

#include <QString>
#include <QStringList>
#include <QThread>
#include <functional>

#include "gui/zeqSourceTableModel.h"
#include "ntrip/zeqSourceTable.h"

// One source-table download off the main thread. The lines stay with the
// thread until it hands them over with fetched(); whoever asked for them may
// be gone by then. The object deletes itself once run() has ended, so a
// caller that loses interest only disconnects and asks it to stop
// (zeqWait::requestStop), which ends the download within 250 ms.
class zeqSourceTableFetch : public QThread {
  Q_OBJECT
 public:
  // fetch does the download (host, port, force reload).
  using Fetch = std::function<zeqSourceTable::Download(const QString&, int, bool)>;
  zeqSourceTableFetch(const QString& casterHost, int casterPort, Fetch fetch);

 signals:
  // The download as it ended, with its stream records picked out and sorted
  // here (zeqSourceTableModel::streamRecords), so that a large table costs
  // the window no time. Not emitted after a stop request.
  void fetched(zeqSourceTable::Download download, zeqSourceTableModel::Records streamRecords);

 protected:
  void run() override;

 private:
  const QString casterHost;
  const int casterPort;
  const Fetch fetch;
};

#endif
