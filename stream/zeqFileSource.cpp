#include "stream/zeqFileSource.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <unistd.h>

#include "core/zeqWait.h"

namespace {
// What one pass reads of a recorded file at most.
const qint64 kReadBytes = 64 * 1024;
// A silent pipe is waited for in waits this long, each ended by a stop.
const int kPipeWaitMs = 60000;
}  // namespace

zeqFileSource::zeqFileSource(const QString& fileName) : file(fileName) {
  // Unbuffered: the reads below take the descriptor's bytes themselves.
  if (file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) waitsForBytes = file.isSequential();
}

zeqByteSource::Opening zeqFileSource::open(int, const zeqProxy&) {
  Opening opening;
  opening.connected = true;
  opening.answer.kind = zeqCasterAnswer::Stream;
  return opening;
}

zeqByteSource::Read zeqFileSource::read(QByteArray& buffer, int) {
  const int fd = file.handle();
  // A blocking read of a pipe whose writer is silent would not see a stop.
  while (waitsForBytes && zeqWait::forDescriptor(fd, POLLIN, kPipeWaitMs) == 0) {
    if (zeqWait::stopRequested()) return Stopped;
  }
  buffer.resize(kReadBytes);
  ssize_t got;
  do {
    got = ::read(fd, buffer.data(), std::size_t(buffer.size()));
  } while (got < 0 && errno == EINTR);
  if (got > 0) {
    buffer.resize(got);
    return Bytes;
  }
  if (got < 0) {
    failure = "cannot read input file " + file.fileName().toLocal8Bit() + ": " + std::strerror(errno);
  }
  return End;
}
