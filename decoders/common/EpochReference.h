#ifndef ZEQ_EPOCHREFERENCE_H
#define ZEQ_EPOCHREFERENCE_H

// The time near which a decoder places epochs whose time stamps are known
// only within an hour, a day or a week: the clock for the first epoch, then
// the last placed epoch moved on by the clock's advance since. Online the
// two agree up to the stream's latency; offline, where the clock stands
// still, the reference follows the recording however long it runs.
class EpochReference {
 public:
  // The reference while the clock reads clockWeek and clockSeconds.
  void reference(int clockWeek, double clockSeconds, int& week, double& seconds) const;
  // An epoch was placed at week and seconds while the clock read so.
  void epochPlaced(int week, double seconds, int clockWeek, double clockSeconds);

 private:
  bool haveLastEpoch_ = false;
  double lastEpoch_ = 0;  // week * 604800 + seconds
  double clockAtLastEpoch_ = 0;
};

#endif
