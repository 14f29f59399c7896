#ifndef ZEQ_RINEXHEADER_H
#define ZEQ_RINEXHEADER_H

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// Builds the header of a RINEX 2.11 or 3.00 observation file, from default
// lines or from the station lines of a header skeleton. The lines that must
// agree with the records (version, program, observation types, time of first
// observation) always come from here.
class zeqRinexHeader {
 public:
  int rinexVersion = 2;
  QString programField;  // 20 characters
  QString userField;     // 20 characters
  QDateTime creation;    // current GPS time
  QByteArray markerName;
  double approxPosition[3] = {0, 0, 0};
  QDateTime firstEpoch;  // whole milliseconds
  QByteArray format;
  QString sourceHostAndPath;
  QByteArray latitude;
  QByteArray longitude;
  QByteArray nmea;

  // Each line without its line end.
  QList<QByteArray> defaultHeader() const;
  QList<QByteArray> skeletonHeader(const QStringList& skeleton) const;

  QByteArray versionLine() const;
  QByteArray programLine() const;
  QList<QByteArray> typesLines() const;
  QByteArray wavelengthLine() const;
  QByteArray firstObservationLine() const;
  QByteArray sourceComment() const;

  // Content padded (and cut) to 60 columns followed by the label.
  static QByteArray line(const QByteArray& content, const char* label);

  // Labels the writer owns; a skeleton's lines with these labels are
  // replaced by the writer's.
  static bool isWriterOwned(const QString& skeletonLine);
};

#endif
