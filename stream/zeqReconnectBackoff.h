#ifndef ZEQ_RECONNECTBACKOFF_H
#define ZEQ_RECONNECTBACKOFF_H

#include <functional>

// Waits between the reconnection attempts of a stream: 1 s before the first,
// then doubled (at most 256 s) plus a random 0 to 5 s after each failure,
// back to 1 s once the stream is up again. The stream itself waits
// (zeqWait::sleep, which its stop request ends at once).
class zeqReconnectBackoff {
 public:
  using Random = std::function<int()>;  // a whole number 0..5

  // Default: a uniform draw from the process-wide generator.
  explicit zeqReconnectBackoff(Random random = Random());

  static int nextDelay(int delaySeconds, int randomAddition);

  int delaySeconds() const { return delay; }
  void attemptFailed();
  void reset();

 private:
  Random random;
  int delay = 1;
};

#endif
