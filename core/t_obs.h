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

// A plain value: the decoder fills it in its list, the stream thread moves
// it in the pass's batch to the caster, writers keep copies.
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
};
Q_DECLARE_METATYPE(t_obs)

// Safe to call more than once.
void registerObservationMetaType();

#endif
