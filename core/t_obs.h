#ifndef ZEQ_T_OBS_H
#define ZEQ_T_OBS_H

#include <QByteArray>
#include <QMetaType>
#include <cstddef>

// One observation of one satellite at one epoch. The layout is the wire
// format of the binary observation ports (136 bytes, little-endian, natural
// alignment); portImage() produces exactly those bytes on any host.
struct t_obsInternal {
  int    flags;
  char   StatID[20 + 1];
  char   satSys;
  int    satNum;
  int    slot;
  int    GPSWeek;
  double GPSWeeks;
  double C1;
  double C2;
  double P1;
  double P2;
  double L1;
  double L2;
  int    slip_cnt_L1;
  int    slip_cnt_L2;
  int    lock_timei_L1;
  int    lock_timei_L2;
  double S1;
  double S2;
  int    SNR1;
  int    SNR2;
};

static_assert(sizeof(t_obsInternal) == 136, "t_obsInternal must be 136 bytes");
static_assert(offsetof(t_obsInternal, StatID) == 4, "layout");
static_assert(offsetof(t_obsInternal, satSys) == 25, "layout");
static_assert(offsetof(t_obsInternal, satNum) == 28, "layout");
static_assert(offsetof(t_obsInternal, GPSWeek) == 36, "layout");
static_assert(offsetof(t_obsInternal, GPSWeeks) == 40, "layout");
static_assert(offsetof(t_obsInternal, C1) == 48, "layout");
static_assert(offsetof(t_obsInternal, slip_cnt_L1) == 96, "layout");
static_assert(offsetof(t_obsInternal, S1) == 112, "layout");
static_assert(offsetof(t_obsInternal, SNR1) == 128, "layout");
static_assert(offsetof(t_obsInternal, SNR2) == 132, "layout");

// A plain record: one allocation each. Whoever holds it owns it: the
// decoder until the stream thread hands it on, then the caster, which
// deletes it once it is written or too old; writers keep copies.
class t_obs {
 public:
  enum { portImageSize = 136 };

  // Every byte of the record is zeroed (StatID tail and padding included)
  // before the defaults are set.
  t_obs();

  // The 136-byte little-endian image sent to observation-port clients.
  QByteArray portImage() const;
  // The image appended to out (an epoch's or a batch's bytes).
  void appendPortImage(QByteArray& out) const;
  // Station identifier into StatID: at most 20 characters, NUL-filled.
  void setStationId(const QByteArray& staID);

  t_obsInternal obsData;
  int ownershipState;  // 0 decoder, 1 handed on by the stream thread, 2 caster
};

// A plain, non-owning pointer to an observation, as lists and signals pass
// it on; the comments where it is passed say who owns it.
class p_obs {
 public:
  p_obs(t_obs* obs = nullptr) : ptr(obs) {}  // NOLINT: converts like a pointer
  t_obs* data() const { return ptr; }
  bool isNull() const { return ptr == nullptr; }
  t_obs* operator->() const { return ptr; }
  t_obs& operator*() const { return *ptr; }
  operator t_obs*() const { return ptr; }  // NOLINT

 private:
  t_obs* ptr;
};
Q_DECLARE_METATYPE(p_obs)

// Safe to call more than once.
void registerObservationMetaType();

#endif
