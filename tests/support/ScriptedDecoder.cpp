/*
 * Collects the bytes of successive calls, cuts them into complete lines and turns each recognised
 * line into an entry of the inherited result lists. A line split between two calls waits in
 * pending until its newline arrives. decode() only appends to those lists.
 */
#include "support/ScriptedDecoder.h"

#include <QList>

#include "core/cFormat.h"

int ScriptedDecoder::decode(const char* buffer, int bufLen, std::vector<std::string>&) {
  if (buffer && bufLen > 0) pending.append(buffer, bufLen);
  bool found = false;
  int end;
  while ((end = pending.indexOf('\n')) >= 0) {
    const QByteArray line = pending.left(end).trimmed();
    // The +1 takes the newline out as well; if it stayed, the loop would find it again forever.
    pending.remove(0, end + 1);
    const QList<QByteArray> f = line.simplified().split(' ');
    // value(0) gives an empty array when there is no such word, and the size tests guard the at()
    // calls. "G05" becomes system 'G' and number 5.
    if (f.value(0) == "OBS" && f.size() == 4 && f.at(1).size() >= 2) {
      t_obsInternal& o = decodedObs.emplace_back().obsData;
      o.satSys = f.at(1).at(0);
      o.satNum = f.at(1).mid(1).toInt();
      o.GPSWeek = f.at(2).toInt();
      o.GPSWeeks = f.at(3).toDouble();
      o.C1 = 2.0e7 + o.satNum;
      found = true;
    } else if (f.value(0) == "TYPE" && f.size() == 2) {
      decodedTypes.append(f.at(1).toInt());
      found = true;
    } else if (f.value(0) == "ANT" && f.size() == 5) {
      t_antennaPosition pos;
      pos.xx = f.at(1).toDouble();
      pos.yy = f.at(2).toDouble();
      pos.zz = f.at(3).toDouble();
      pos.refPoint = f.at(4).toInt();
      antennaPositions.append(pos);
      found = true;
    }
  }
  return found ? 0 : -1;
}

QByteArray ScriptedDecoder::obsLine(const char* sat, int week, double seconds) {
  return cFormat("OBS %s %d %.3f\n", sat, week, seconds);
}
