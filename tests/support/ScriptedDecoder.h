#ifndef ZEQ_TESTS_SCRIPTEDDECODER_H
#define ZEQ_TESTS_SCRIPTEDDECODER_H

#include <QByteArray>
#include <string>
#include <vector>

#include "core/GPSDecoder.h"

// A decoder for stream-thread tests whose input is text, one command a line:
//   OBS G05 2345 300.5     an observation (system, number, week, seconds)
//   TYPE 1004              a message type
//   ANT x y z refPoint     an antenna position
// Any other line is garbage. decode() returns 0 when a call brought an
// observation, type or position, -1 otherwise.
class ScriptedDecoder : public GPSDecoder {
 public:
  int decode(const char* buffer, int bufLen, std::vector<std::string>& errmsg) override;

  static QByteArray obsLine(const char* sat, int week, double seconds);

 private:
  QByteArray pending;
};

#endif
