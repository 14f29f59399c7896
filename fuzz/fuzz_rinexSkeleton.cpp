// Skeleton texts from files and from the network, through to header lines.
#include <QByteArray>
#include <QStringList>
#include <cstddef>
#include <cstdint>

#include "files/zeqRinexHeader.h"
#include "files/zeqRinexSkeleton.h"
#include "ntrip/zeqSourceTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
  // One header serves both passes, so the version 3 pass starts from whatever the version 2 pass
  // left in it.
  zeqRinexHeader header;
  for (int version : {2, 3}) {
    header.rinexVersion = version;
    const QStringList personal = zeqRinexSkeleton::personalLines(bytes);
    if (zeqRinexSkeleton::isComplete(personal)) header.skeletonHeader(personal);

    zeqRinexSkeleton::AnswerParser parser;
    for (const QByteArray& line : bytes.split('\n')) {
      // split() strips the newline, so each piece gets one back, the last one too even if the
      // input had none; a true result ends the feeding early.
      if (parser.addLine(line + '\n')) break;
    }
    if (parser.complete()) header.skeletonHeader(parser.lines());
  }
  QStringList table;
  for (const QByteArray& line : bytes.split('\n')) table << QString::fromLatin1(line);
  const QString dir = zeqSourceTable::skeletonDirectory(table, QStringLiteral("ABCD0"));
  // The URL is dropped: the call is made just to run the code.
  if (!dir.isEmpty()) zeqRinexSkeleton::skeletonUrl(dir, QStringLiteral("ABCD0"));
  return 0;
}
