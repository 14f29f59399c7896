#include "gui/zeqSourceTableFetch.h"

#include <QCoreApplication>

#include "core/zeqWait.h"

zeqSourceTableFetch::zeqSourceTableFetch(const QString& casterHost, int casterPort, Fetch fetch)
    : casterHost(casterHost), casterPort(casterPort), fetch(std::move(fetch)) {
  connect(this, &QThread::finished, this, &QObject::deleteLater);
  // Once the event loop has ended, deleteLater would never run: the download
  // is stopped and waited for (briefly) before the program goes down.
  if (QCoreApplication* app = QCoreApplication::instance()) {
    connect(app, &QCoreApplication::aboutToQuit, this, [this] {
      zeqWait::requestStop(this);
      wait();
    });
  }
}

void zeqSourceTableFetch::run() {
  const zeqSourceTable::Download download = fetch(casterHost, casterPort, true);
  if (isInterruptionRequested()) return;
  const zeqSourceTableModel::Records records = zeqSourceTableModel::streamRecords(download.lines);
  if (!isInterruptionRequested()) emit fetched(download, records);
}
