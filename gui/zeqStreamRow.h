#ifndef ZEQ_STREAMROW_H
#define ZEQ_STREAMROW_H

#include <QString>
#include <QStringList>

class QTableWidget;
class zeqGetThread;
class zeqTableItem;

// One row of the stream table and the stream-list entry behind it:
// "URL FORMAT LAT LON NMEA". The row keeps the entry's URL text as it was
// stored and gives it back unchanged; only the format, latitude and
// longitude cells can be edited. An entry with fewer fields (the caster runs
// it all the same) is a row with empty cells for the fields it lacks, and
// comes back as it was stored.
class zeqStreamRow {
 public:
  enum Column { Account, Caster, Decoder, Latitude, Longitude, Nmea, Bytes, ColumnCount };

  // Whether an entry is a row: one the caster runs.
  static bool hasRow(const QString& entry);

  // Inserts a row at index row, filled from the first five fields of the
  // entry (split at every single blank, empty fields kept).
  static void insert(QTableWidget* table, int row, const QString& entry);
  // The entry of a row: its stored URL text, then the texts of the cells
  // (those of fields that the stored entry lacked only when not empty).
  static QString entry(const QTableWidget* table, int row);
  // Whether the row stands for the thread's stream: the same URL, latitude
  // and longitude.
  static bool matches(const QTableWidget* table, int row, const zeqGetThread* thread);
  static zeqTableItem* counter(const QTableWidget* table, int row);
};

#endif
