#ifndef ZEQ_MESSAGETYPESCAN_H
#define ZEQ_MESSAGETYPESCAN_H

#include <QByteArray>
#include <QList>
#include <QString>

class GPSDecoder;

// What one pass of a retrieval thread reports about the message types and
// antenna data its decoder found: log lines (station identifier included) and
// the antenna positions to emit as newAntCrd. The lists are only read; the
// thread empties them afterwards.
class zeqMessageTypeScan {
 public:
  struct AntennaCoordinate {
    double xx = 0;
    double yy = 0;
    double zz = 0;
    QByteArray antType;  // "ARP", "APC" or empty
  };

  struct Result {
    QList<QByteArray> lines;
    QList<AntennaCoordinate> positions;
  };

  // messTypes names the station to scan, "ALL" for every station, or
  // "ANTCRD_ONLY" for the positions without log lines.
  static Result scan(const QByteArray& staID, const QString& messTypes, const GPSDecoder& decoder);
};

#endif
