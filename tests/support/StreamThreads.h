#ifndef ZEQ_TESTS_STREAMTHREADS_H
#define ZEQ_TESTS_STREAMTHREADS_H

#include <QDir>
#include <QFile>
#include <QString>

// Threads of this process that run a stream (threads carry their class
// name), until the kernel has ended them.
inline int streamThreadCount() {
  int n = 0;
  const QDir tasks(QStringLiteral("/proc/self/task"));
  for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile comm(tasks.filePath(task) + QStringLiteral("/comm"));
    if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "zeqGetThread") ++n;
  }
  return n;
}

#endif
