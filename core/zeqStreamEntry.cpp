#include "core/zeqStreamEntry.h"

#include <QStringList>
#include <algorithm>

bool zeqStreamEntry::runs(const QString& text) { return text.contains(QLatin1Char(' ')); }

zeqStreamEntry zeqStreamEntry::parse(const QString& text) {
  const QStringList f = text.split(QLatin1Char(' '));
  zeqStreamEntry e;
  e.urlText = f.at(0);
  e.url = QUrl(e.urlText);
  e.format = f.value(1);
  e.latitude = f.value(2);
  e.longitude = f.value(3);
  e.nmea = f.value(4);
  e.fieldCount = std::min(int(f.size()), 5);
  return e;
}
