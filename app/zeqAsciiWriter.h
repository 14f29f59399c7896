#ifndef ZEQ_ASCIIWRITER_H
#define ZEQ_ASCIIWRITER_H

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/t_obs.h"
#include "core/zeqTextBuffer.h"

class zeqOutputFile;

// Formats and writes the epochs of the ASCII observation file in a thread
// of its own: thousands of streams make megabytes a second, which would hold
// the main thread. Epochs are written whole and in the order given. A few
// may wait; beyond that the giver waits for the file, as it would without
// the thread.
class zeqAsciiWriter {
 public:
  explicit zeqAsciiWriter(std::unique_ptr<zeqOutputFile> file);
  // Writes every epoch given, then closes the file.
  ~zeqAsciiWriter();
  zeqAsciiWriter(const zeqAsciiWriter&) = delete;
  zeqAsciiWriter& operator=(const zeqAsciiWriter&) = delete;

  // Whether the file is open (nothing is written otherwise).
  bool isOpen() const { return open; }
  void write(const std::vector<t_obs>& epoch);

 private:
  void run();

  std::unique_ptr<zeqOutputFile> file;
  const bool open;
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::vector<t_obs>> waiting;
  // Written epochs' room, for the next ones.
  std::vector<std::vector<t_obs>> spare;
  bool finishing = false;
  // The text of the epoch being written, kept for its capacity.
  zeqTextBuffer text;
  std::thread thread;
};

#endif
