#include "core/zeqStreamEntry.h"

bool zeqStreamEntry::runs(const QString& text) { return text.contains(QLatin1Char(' ')); }

zeqStreamEntry zeqStreamEntry::parse(const QString& text) {
  // Field by field, without a list of all of them: lists of thousands are
  // read while the program starts.
  zeqStreamEntry e;
  QString* const fields[] = {&e.urlText, &e.format, &e.latitude, &e.longitude, &e.nmea};
  qsizetype from = 0;
  int count = 0;
  while (count < 5) {
    const qsizetype blank = text.indexOf(QLatin1Char(' '), from);
    *fields[count++] = blank < 0 ? text.sliced(from) : text.sliced(from, blank - from);
    if (blank < 0) break;
    from = blank + 1;
  }
  e.fieldCount = count;
  e.url = QUrl(e.urlText);
  return e;
}
