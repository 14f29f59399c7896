/*
 * Groups observations by rounded GPS second and passes each finished second to the writer
 * callback. The newest second drives the flushing, and the last written second decides what is too
 * late. Emptied vectors go back to a spare list, from which new seconds take their storage.
 */
#include "app/zeqEpochSync.h"

#include <algorithm>
#include <cmath>

#include "core/gnssConstants.h"

zeqEpochSync::zeqEpochSync(EpochWriter writer) : writeEpoch(std::move(writer)) {}

qint64 zeqEpochSync::secondOf(const t_obs& obs) {
  // Rounding can carry into the next week: 604799.7 becomes 604800, which is second 0 of the
  // following week, so keys stay continuous.
  return obs.obsData.GPSWeek * kSecondsPerWeek +
         static_cast<qint64>(std::floor(obs.obsData.GPSWeeks + 0.5));
}

bool zeqEpochSync::add(t_obs obs) {
  const qint64 key = secondOf(obs);
  if (lastWritten == 0) lastWritten = key - 1;
  if (key <= lastWritten) return false;
  auto second = buffer.find(key);
  if (second == buffer.end()) {
    // The map's insert copies (and a copy has no room): the spare is moved in.
    second = buffer.insert(key, std::vector<t_obs>());
    if (!spares.empty()) {
      *second = std::move(spares.back());
      spares.pop_back();
    }
  }
  second->push_back(std::move(obs));
  // With waitSeconds 5 and 99 as the last written second, key 105 flushes up to 100.
  if (lastWritten < key - waitSeconds) {
    flushUpTo(key - waitSeconds);
    lastWritten = key - waitSeconds;
  }
  return true;
}

void zeqEpochSync::flushUpTo(qint64 last) {
  // Walks only the seconds that hold observations.
  while (!buffer.isEmpty() && buffer.firstKey() <= last) {
    const qint64 second = buffer.firstKey();
    std::vector<t_obs> epoch = buffer.take(second);
    std::reverse(epoch.begin(), epoch.end());
    // A second off the sampling grid is not written, but it has already left the buffer and counts
    // as done.
    if (samplingInterval == 0 || second % samplingInterval == 0) writeEpoch(second, epoch);
    epoch.clear();
    if (spares.size() < std::size_t(waitSeconds) + 2) spares.push_back(std::move(epoch));
  }
}

void zeqEpochSync::flushAll() {
  if (buffer.isEmpty()) return;
  const qint64 last = buffer.lastKey();
  flushUpTo(last);
  // Moving this forward makes a later add for a flushed second return false.
  if (last > lastWritten) lastWritten = last;
}

void zeqEpochSync::discardAll() { buffer.clear(); }
