#ifndef ZEQ_STREAMLIST_H
#define ZEQ_STREAMLIST_H

#include <QHash>
#include <QString>
#include <QStringList>
#include <vector>

#include "core/zeqStreamEntry.h"

// The stream list as read once for all its streams. Each entry the caster
// runs is parsed and gets its station identifier: the mountpoint, its last
// character replaced by how often the same mountpoint came before (ABCD0
// listed twice gives ABCD0 and ABCD1). The RINEX file names of a station
// that more than one entry holds are told apart; which stations those are
// is known from the read, not by a scan per stream.
class zeqStreamList {
 public:
  zeqStreamList() = default;
  explicit zeqStreamList(const QStringList& entries);

  // The entries as stored.
  const QStringList& texts() const { return entries; }
  // The entries the caster runs, in their order.
  const std::vector<zeqStreamEntry>& streams() const { return runnable; }

  // Whether more than one entry holds the text station (the station part of
  // a RINEX file name, at most four characters) anywhere.
  bool stationShared(const QString& station) const;

 private:
  QStringList entries;
  std::vector<zeqStreamEntry> runnable;
  // The station parts of the streams' identifiers and how many entries hold
  // each.
  QHash<QString, int> holding;
};

#endif
