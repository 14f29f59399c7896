#include "stream/zeqFileSource.h"

namespace {
// What one pass reads of a recorded file at most.
const qint64 kReadBytes = 64 * 1024;
}  // namespace

zeqFileSource::zeqFileSource(const QString& fileName) : file(fileName) {
  file.open(QIODevice::ReadOnly);
}

zeqByteSource::Opening zeqFileSource::open(int, const zeqProxy&) {
  Opening opening;
  opening.connected = true;
  opening.answer.kind = zeqCasterAnswer::Stream;
  return opening;
}

zeqByteSource::Read zeqFileSource::read(QByteArray& buffer, int) {
  buffer.resize(kReadBytes);
  const qint64 got = file.read(buffer.data(), buffer.size());
  if (got > 0) {
    buffer.resize(got);
    return Bytes;
  }
  if (got < 0) {
    failure = "cannot read input file " + file.fileName().toLocal8Bit() + ": " +
              file.errorString().toLocal8Bit();
  }
  return End;
}
