#ifndef ZEQ_DESCRIPTORS_H
#define ZEQ_DESCRIPTORS_H

// The process's file descriptors: how many it may open and how many are
// open now.
class zeqDescriptors {
 public:
  // Raises the soft limit to the hard one (a host's low default must not
  // decide how many streams run); false when the limit could not be changed.
  static bool raiseSoftLimit();
  // The soft limit (a very large number when there is none).
  static int limit();
  // Descriptors open in the process now (the limit when none is left, 0
  // when this cannot be seen).
  static int openCount();
};

#endif
