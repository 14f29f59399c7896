#ifndef ZEQ_OBSBATCH_H
#define ZEQ_OBSBATCH_H

#include <QByteArray>
#include <vector>

#include "core/t_obs.h"

// The observations of one decoding pass of one stream, in their order,
// handed on at once. Whoever holds the batch owns its observations.
struct zeqObsBatch {
  QByteArray staID;
  std::vector<t_obs*> observations;
  // Whether the first entry is the first observation of its pass (it is
  // not when that one was dropped before the hand-over).
  bool firstIsFirstObs = false;
};

#endif
