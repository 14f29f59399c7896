/*
 * Makes writes in a temporary directory fail as on a full disk. A small tmpfs is mounted there and
 * filled; where mounting fails, a file size limit for the process takes its place.
 */
#include "FullFileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <csignal>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {
const char kFiller[] = "filler";
}

FullFileSystem::FullFileSystem() {
  mounted = ::mount("tmpfs", QFile::encodeName(dir.path()).constData(), "tmpfs", 0, "size=1m") == 0;
  // Exceeding the size limit would otherwise end the process by signal; ignored, the write just
  // fails.
  savedHandler = std::signal(SIGXFSZ, SIG_IGN);
  ::getrlimit(RLIMIT_FSIZE, &savedLimit);
}

FullFileSystem::~FullFileSystem() {
  release();
  if (mounted) ::umount2(QFile::encodeName(dir.path()).constData(), MNT_DETACH);
  std::signal(SIGXFSZ, savedHandler);
}

void FullFileSystem::fill() {
  if (mounted) {
    const int fd = ::open(QFile::encodeName(QDir(dir.path()).filePath(kFiller)).constData(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const QByteArray block(64 * 1024, 'x');
    while (::write(fd, block.constData(), size_t(block.size())) > 0) {
    }
    ::close(fd);
    return;
  }
  // Room for a few bytes more in the largest file, so that the next record
  // is cut short.
  qint64 largest = 0;
  for (const QFileInfo& f : QDir(dir.path()).entryInfoList(QDir::Files)) largest = qMax(largest, f.size());
  struct rlimit limit = savedLimit;
  // With a largest file of 500 bytes, writing stops at 510. Only the soft limit changes, so
  // release can raise it again without privileges.
  limit.rlim_cur = rlim_t(largest + 10);
  limited = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

// May be called repeatedly, and fill can follow it again.
void FullFileSystem::release() {
  if (mounted) QFile::remove(QDir(dir.path()).filePath(kFiller));
  if (limited) ::setrlimit(RLIMIT_FSIZE, &savedLimit);
  limited = false;
}
