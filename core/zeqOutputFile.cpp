#include "core/zeqOutputFile.h"

#include <QFile>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
std::atomic<bool> lost{false};

QByteArray reasonText(int error) { return qt_error_string(error).toLocal8Bit(); }

// What a failed record left goes again. A device cannot be cut, nor can
// some files: they keep it, nothing more can be done.
void cutBack(int fd, off_t size) {
  while (::ftruncate(fd, size) != 0 && errno == EINTR) {
  }
}
}  // namespace

zeqOutputFile::zeqOutputFile(const QByteArray& who_, const QByteArray& what_)
    : who(who_), what(what_) {}

zeqOutputFile::~zeqOutputFile() { close(); }

bool zeqOutputFile::outputLost() { return lost.load(); }

bool zeqOutputFile::open(const QString& path, Mode mode) {
  close();
  name = path;
  const QByteArray encoded = QFile::encodeName(path);
  // Not blocking: a FIFO planted at the name must not stop the writer.
  const int flags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK |
                    (mode == Truncate ? O_TRUNC : 0);
  do {
    fd = ::open(encoded.constData(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    const int error = errno;
    struct stat st;
    const bool link = error == ELOOP && ::lstat(encoded.constData(), &st) == 0 && S_ISLNK(st.st_mode);
    const QByteArray reason = link ? QByteArray("it is a symbolic link") : reasonText(error);
    failed("cannot open " + (what.isEmpty() ? QByteArray() : what + ' ') + encoded + ": " + reason);
    return false;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return true;
}

void zeqOutputFile::refuse(const QByteArray& reason) {
  close();
  failed(reason);
}

void zeqOutputFile::close() {
  if (fd < 0) return;
  // Some file systems report a failed write only here.
  const int result = ::close(fd);
  fd = -1;
  if (result != 0 && errno != EINTR) failedWrite(errno);
}

bool zeqOutputFile::write(const char* data, qint64 size) {
  if (fd < 0) return false;
  if (size <= 0) return true;
  qint64 done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size_t(size - done));
    if (n > 0) {
      done += n;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    const int error = n < 0 ? errno : ENOSPC;
    if (done > 0) {
      // Appended, so the record's part is the file's end. Only a regular
      // file knows its size: a device or pipe gives -1 or 0 here.
      const off_t end = ::lseek(fd, 0, SEEK_END);
      if (end >= done) cutBack(fd, end - off_t(done));
    }
    failedWrite(error);
    return false;
  }
  worked();
  return true;
}

void zeqOutputFile::dropEnding(const QByteArray& ending) {
  if (fd < 0 || ending.isEmpty()) return;
  const off_t size = ::lseek(fd, 0, SEEK_END);
  if (size < off_t(ending.size())) return;
  QByteArray tail(ending.size(), '\0');
  const off_t at = size - off_t(ending.size());
  // The file is open for writing only: its tail is read through a second
  // descriptor of the same file.
  const int reader = ::open(QFile::encodeName(name).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (reader < 0) return;
  struct stat written, read;
  const bool same = ::fstat(fd, &written) == 0 && ::fstat(reader, &read) == 0 &&
                    written.st_dev == read.st_dev && written.st_ino == read.st_ino;
  const ssize_t got = same ? ::pread(reader, tail.data(), size_t(tail.size()), at) : -1;
  ::close(reader);
  if (got == ssize_t(tail.size()) && tail == ending && ::ftruncate(fd, at) != 0) failedWrite(errno);
}

void zeqOutputFile::failed(const QByteArray& line) {
  lost.store(true);
  if (failing && (acrossFiles || failingName == name)) return;
  failing = true;
  failingName = name;
  if (logSink) logSink(who + line);
}

void zeqOutputFile::failedWrite(int error) {
  failed("cannot write " + QFile::encodeName(name) + ": " + reasonText(error));
}

void zeqOutputFile::worked() {
  if (!failing) return;
  failing = false;
  if (logSink) logSink(who + "writing " + QFile::encodeName(name) + " works again");
}
