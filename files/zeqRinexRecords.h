#ifndef ZEQ_RINEXRECORDS_H
#define ZEQ_RINEXRECORDS_H

#include <QByteArray>
#include <QDateTime>
#include <QList>

#include "core/t_obs.h"
#include "core/zeqTextBuffer.h"

// Text of RINEX 2.11 and 3.00 epoch lines and observation records. Every
// line carries its line end. The append forms write into a buffer that holds
// the epochs of a pass.
class zeqRinexRecords {
 public:
  // Epoch line of an epoch at dateTime (whole milliseconds) holding the
  // given satellites, flag 0; for version 2 the satellite list with its
  // continuation lines.
  static QByteArray epochLines(int rinexVersion, const QDateTime& dateTime,
                               const QList<const t_obsInternal*>& satellites);
  static void appendEpochLines(zeqTextBuffer& out, int rinexVersion, const QDateTime& dateTime,
                               const t_obsInternal* const* satellites, int count);

  // The record of one observation; lli1/lli2 are '1' or ' '.
  static QByteArray observationRecord(int rinexVersion, const t_obsInternal& obs, char lli1,
                                      char lli2);
  static void appendObservationRecord(zeqTextBuffer& out, int rinexVersion,
                                      const t_obsInternal& obs, char lli1, char lli2);

  // F14.3 field; a value that does not fit the field is written as missing.
  static QByteArray value(double v);
  static void appendValue(zeqTextBuffer& out, double v);
  // Signal-strength digit: 1 to 9, blank when unknown.
  static char strengthDigit(int snr);
  // Satellite identifier, "G 5" (version 2) or "G05" (version 3).
  static void appendSatellite(zeqTextBuffer& out, int rinexVersion, const t_obsInternal& obs);
  // Whether the record can be written at all: the satellite number must fit
  // its two columns.
  static bool representable(const t_obsInternal& obs);
};

#endif
