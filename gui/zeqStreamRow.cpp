/*
 * Turns a stream-list entry into a row of table cells and builds the entry again from those cells.
 * Inserting a row parses the entry and stores its URL text and field count as item data on the
 * Caster cell. Rebuilding the entry and matching a row against a thread both start from that
 * stored URL, so a row must have been filled here first.
 */
#include "gui/zeqStreamRow.h"

#include <QTableWidget>
#include <QUrl>

#include "core/zeqStreamEntry.h"
#include "stream/zeqGetThread.h"
#include "gui/zeqTableItem.h"

namespace {
// The whole URL text is kept here because the cell's own text leaves out the account.
const int kStoredUrlRole = Qt::UserRole;
// How many of the five fields the stored entry had.
const int kStoredFieldsRole = Qt::UserRole + 1;
const int kRowFields = 5;

QTableWidgetItem* cell(const QString& text, bool editable) {
  auto* item = new QTableWidgetItem(text);
  if (!editable) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
  return item;
}

QString text(const QTableWidget* table, int row, int column) {
  const QTableWidgetItem* item = table->item(row, column);
  return item ? item->text() : QString();
}

QString storedUrl(const QTableWidget* table, int row) {
  const QTableWidgetItem* item = table->item(row, zeqStreamRow::Caster);
  return item ? item->data(kStoredUrlRole).toString() : QString();
}

// "host:port/path", an IPv6 host in brackets.
QString casterText(const QUrl& url) {
  // QUrl gives an IPv6 host without its brackets, so they are put back: host ::1, port 2101 and
  // path /M show as [::1]:2101/M.
  const QString host = url.host();
  const QString shownHost =
      host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
  return shownHost + QLatin1Char(':') + QString::number(url.port()) + url.path();
}
}  // namespace

bool zeqStreamRow::hasRow(const QString& entry) { return zeqStreamEntry::runs(entry); }

void zeqStreamRow::insert(QTableWidget* table, int row, const QString& text) {
  const zeqStreamEntry e = zeqStreamEntry::parse(text);
  table->insertRow(row);
  const bool position = e.nmea == QLatin1String("yes");
  table->setItem(row, Account, cell(e.url.userInfo(), false));
  QTableWidgetItem* caster = cell(casterText(e.url), false);
  caster->setData(kStoredUrlRole, e.urlText);
  caster->setData(kStoredFieldsRole, e.fieldCount);
  table->setItem(row, Caster, caster);
  table->setItem(row, Decoder, cell(e.format, true));
  // The position can be edited only when the entry's nmea field is exactly "yes".
  table->setItem(row, Latitude, cell(e.latitude, position));
  table->setItem(row, Longitude, cell(e.longitude, position));
  table->setItem(row, Nmea, cell(e.nmea, false));
  auto* bytes = new zeqTableItem();
  bytes->setFlags(bytes->flags() & ~Qt::ItemIsEditable);
  table->setItem(row, Bytes, bytes);
}

QString zeqStreamRow::entry(const QTableWidget* table, int row) {
  QStringList parts{storedUrl(table, row)};
  for (int c = Decoder; c <= Nmea; ++c) parts << text(table, row, c);
  const QTableWidgetItem* caster = table->item(row, Caster);
  // An entry stored with two fields yields five parts here, and its three empty ones are dropped
  // again from the end.
  const int stored = caster ? caster->data(kStoredFieldsRole).toInt() : kRowFields;
  while (parts.size() > stored && parts.last().isEmpty()) parts.removeLast();
  return parts.join(QLatin1Char(' '));
}

bool zeqStreamRow::matches(const QTableWidget* table, int row, const zeqGetThread* thread) {
  return QUrl(storedUrl(table, row)) == thread->mountPoint() &&
         text(table, row, Latitude).toLatin1() == thread->latitude() &&
         text(table, row, Longitude).toLatin1() == thread->longitude();
}

zeqTableItem* zeqStreamRow::counter(const QTableWidget* table, int row) {
  // Null when the row has no Bytes item or one of another class, so callers must check.
  return dynamic_cast<zeqTableItem*>(table->item(row, Bytes));
}
