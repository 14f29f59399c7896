#ifndef ZEQ_SOURCETABLEFETCH_H
#define ZEQ_SOURCETABLEFETCH_H

#include <QString>
#include <QStringList>
#include <QThread>
#include <functional>

// One source-table download off the main thread. The lines stay with the
// thread until it hands them over with fetched(); whoever asked for them may
// be gone by then. The object deletes itself once run() has ended, so a
// caller that loses interest only disconnects and asks it to stop
// (zeqWait::requestStop), which ends the download within 250 ms.
class zeqSourceTableFetch : public QThread {
  Q_OBJECT
 public:
  // fetch does the download (host, port, lines, force reload).
  using Fetch = std::function<int(const QString&, int, QStringList&, bool)>;
  zeqSourceTableFetch(const QString& casterHost, int casterPort, Fetch fetch);

 signals:
  // result as of the download: 0 an answer was read (lines as received,
  // possibly none), -1 no connection. Not emitted after a stop request.
  void fetched(int result, QStringList lines);

 protected:
  void run() override;

 private:
  const QString casterHost;
  const int casterPort;
  const Fetch fetch;
};

#endif
