/*
 * Gives an observation its start values and writes it as a little-endian image of fixed size.
 * Every field goes to an explicit offset, so the image depends neither on the compiler's padding
 * nor on the host's byte order.
 */
#include "core/t_obs.h"

#include <QtEndian>
#include <cstring>

t_obs::t_obs() {
  std::memset(static_cast<void*>(&obsData), 0, sizeof(obsData));
  obsData.satSys = 'G';
  // Not zero, so that an unset counter differs from a count of zero.
  obsData.slip_cnt_L1 = -1;
  obsData.slip_cnt_L2 = -1;
  obsData.lock_timei_L1 = -1;
  obsData.lock_timei_L2 = -1;
}

void t_obs::setStationId(const QByteArray& staID) {
  // Clearing first and copying at most one byte less than the field keeps the ID zero-terminated;
  // longer names are cut.
  std::memset(obsData.StatID, 0, sizeof(obsData.StatID));
  std::memcpy(obsData.StatID, staID.constData(),
              std::min<std::size_t>(staID.size(), sizeof(obsData.StatID) - 1));
}

namespace {
void putInt(char* dst, int value) { qToLittleEndian<qint32>(value, dst); }
void putDouble(char* dst, double value) {
  quint64 bits;
  std::memcpy(&bits, &value, sizeof(bits));
  qToLittleEndian<quint64>(bits, dst);
}
}  // namespace

QByteArray t_obs::portImage() const {
  QByteArray image;
  appendPortImage(image);
  return image;
}

void t_obs::appendPortImage(QByteArray& out) const {
  // Appends behind what the buffer already holds. The pointer is taken after the resize, which may
  // move the data.
  const qsizetype at = out.size();
  out.resize(at + portImageSize);
  char* p = out.data() + at;
  // Bytes that no field covers, such as 26 and 27, are thus zero.
  std::memset(p, 0, portImageSize);
  const t_obsInternal& o = obsData;
  putInt(p + 0, o.flags);
  std::memcpy(p + 4, o.StatID, sizeof(o.StatID));
  p[24] = '\0';
  p[25] = o.satSys;
  putInt(p + 28, o.satNum);
  putInt(p + 32, o.slot);
  putInt(p + 36, o.GPSWeek);
  putDouble(p + 40, o.GPSWeeks);
  putDouble(p + 48, o.C1);
  putDouble(p + 56, o.C2);
  putDouble(p + 64, o.P1);
  putDouble(p + 72, o.P2);
  putDouble(p + 80, o.L1);
  putDouble(p + 88, o.L2);
  putInt(p + 96, o.slip_cnt_L1);
  putInt(p + 100, o.slip_cnt_L2);
  putInt(p + 104, o.lock_timei_L1);
  putInt(p + 108, o.lock_timei_L2);
  putDouble(p + 112, o.S1);
  putDouble(p + 120, o.S2);
  putInt(p + 128, o.SNR1);
  putInt(p + 132, o.SNR2);
}

void registerObservationMetaType() { qRegisterMetaType<t_obs>("t_obs"); }
