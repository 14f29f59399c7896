// Writes a short synthetic RTCM 3 stream (station position, GPS ephemeris and
// one 1004 epoch a second) for the offline demo.
#include <QFile>
#include <cstdio>
#include <cstdlib>

#include "support/DemoRecording.h"

int main(int argc, char* argv[]) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUTPUT [EPOCHS]\n", argv[0]);
    return 2;
  }
  const int epochs = argc > 2 ? std::atoi(argv[2]) : 120;
  QFile out(QString::fromLocal8Bit(argv[1]));
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      out.write(demoRecording(epochs)) < 0) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
