#ifndef ZEQ_EPOCHCHECK_H
#define ZEQ_EPOCHCHECK_H

// Whether an observation's epoch lies within 600 s of the current GPS time,
// with the current time moved by one week towards the observation's week
// first, so that epochs across a week change compare correctly.
struct zeqEpochCheck {
  bool accepted = false;
  // The current GPS time in the observation's week (when accepted), the
  // reference of the latency statistics.
  int week = 0;
  double seconds = 0;

  static zeqEpochCheck check(int obsWeek, double obsSeconds, int currentWeek, double currentSeconds);
};

#endif
