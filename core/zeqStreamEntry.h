#ifndef ZEQ_STREAMENTRY_H
#define ZEQ_STREAMENTRY_H

#include <QByteArray>
#include <QString>
#include <QUrl>

// One entry of the stream list (setting mountPoints),
// "//user:password@host:port/MOUNT FORMAT LAT LON NMEA", split at every
// single blank with empty fields kept. The caster runs an entry that has a
// URL and at least one more field; the fields it lacks are empty, those
// beyond the fifth are not used.
struct zeqStreamEntry {
  // Whether the caster runs the entry (and the window shows it as a row).
  static bool runs(const QString& text);
  static zeqStreamEntry parse(const QString& text);

  QString urlText;  // the first field as stored
  QUrl url;
  QString format;
  QString latitude;
  QString longitude;
  QString nmea;
  int fieldCount = 0;  // fields the stored entry has, at most five counted

  // Set by the stream list: the entry's place in it and the station
  // identifier of its stream.
  int index = -1;
  QByteArray staID;
};

#endif
