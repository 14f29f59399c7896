#ifndef ZEQ_OBSBATCH_H
#define ZEQ_OBSBATCH_H

#include <QByteArray>
#include <vector>

#include "core/t_obs.h"

// The observations of one decoding pass of one stream, in their order,
// handed on at once by moving the batch: it is never copied.
struct zeqObsBatch {
  zeqObsBatch() = default;
  zeqObsBatch(zeqObsBatch&&) = default;
  zeqObsBatch& operator=(zeqObsBatch&&) = default;
  zeqObsBatch(const zeqObsBatch&) = delete;
  zeqObsBatch& operator=(const zeqObsBatch&) = delete;

  QByteArray staID;
  std::vector<t_obs> observations;
  // Whether the first entry is the first observation of its pass (it is
  // not when that one was dropped before the hand-over).
  bool firstIsFirstObs = false;
};

#endif
