#ifndef ZEQ_GPSDECODER_H
#define ZEQ_GPSDECODER_H

#include <QList>
#include <QStringList>
#include <string>
#include <vector>

#include "core/t_obs.h"

struct t_antennaPosition {
  double xx = 0;
  double yy = 0;
  double zz = 0;
  int refPoint = 0;  // 0 ARP, 1 APC
  double height = 0;
  bool hasHeight = false;
  int sourceMessage = 0;
};

// Base of every stream decoder. decode() returns 0 when it decoded (or, for
// some formats, recognised) something and -1 otherwise; the stream thread
// reads and empties the lists after each call.
class GPSDecoder {
 public:
  virtual ~GPSDecoder();
  virtual int decode(const char* buffer, int bufLen, std::vector<std::string>& errmsg) = 0;

  // The observations of the pass, in decoding order; the stream thread
  // moves them on as one batch.
  std::vector<t_obs> decodedObs;
  QList<int> decodedTypes;
  QList<int> correctionEpochs;
  QStringList antennaDescriptors;
  QList<t_antennaPosition> antennaPositions;
};

#endif
