/*
 * Builds one pass's report from the lists a decoder has gathered: text lines for the log and
 * antenna coordinates as numbers. The messTypes selection decides whether a station gets both, the
 * coordinates alone or nothing, and the decoder itself is left unchanged.
 */
#include "stream/zeqMessageTypeScan.h"

#include "core/GPSDecoder.h"
#include "core/cFormat.h"

namespace {
// A refPoint other than 0 or 1 gives empty text, so its position is still reported, only without a
// reference name.
QByteArray referenceText(int refPoint) {
  if (refPoint == 0) return QByteArrayLiteral("ARP");
  if (refPoint == 1) return QByteArrayLiteral("APC");
  return QByteArray();
}

zeqMessageTypeScan::AntennaCoordinate coordinate(const t_antennaPosition& position) {
  zeqMessageTypeScan::AntennaCoordinate c;
  c.xx = position.xx;
  c.yy = position.yy;
  c.zz = position.zz;
  c.antType = referenceText(position.refPoint);
  return c;
}
}  // namespace

zeqMessageTypeScan::Result zeqMessageTypeScan::scan(const QByteArray& staID, const QString& messTypes,
                                                    const GPSDecoder& decoder) {
  // Stays empty when messTypes names another station, which callers get as two empty lists.
  Result result;
  // Every pass asks: compared without a copy of the name.
  if (messTypes == QLatin1String(staID) || messTypes == QLatin1String("ALL")) {
    const QByteArray prefix = staID + ": ";
    for (int type : decoder.decodedTypes)
      result.lines << prefix + "Received message type " + QByteArray::number(type) + ' ';
    for (const QString& descriptor : decoder.antennaDescriptors)
      result.lines << prefix + "Antenna descriptor " + descriptor.toLatin1() + ' ';
    for (const t_antennaPosition& position : decoder.antennaPositions) {
      const QByteArray ref = referenceText(position.refPoint);
      result.lines << prefix + ref + " (ITRF) X " + cFormat("%.4f", position.xx) + " m";
      result.lines << prefix + ref + " (ITRF) Y " + cFormat("%.4f", position.yy) + " m";
      result.lines << prefix + ref + " (ITRF) Z " + cFormat("%.4f", position.zz) + " m";
      // The height appears in the log alone; the coordinate added below carries no height.
      if (position.hasHeight)
        result.lines << prefix + "Antenna height above marker " + cFormat("%.4f", position.height) + " m";
      result.positions << coordinate(position);
    }
  }
  // Here the decoded types and descriptors are passed over as well.
  if (messTypes == QLatin1String("ANTCRD_ONLY")) {
    for (const t_antennaPosition& position : decoder.antennaPositions) result.positions << coordinate(position);
  }
  return result;
}
