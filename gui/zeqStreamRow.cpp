#include "gui/zeqStreamRow.h"

#include <QTableWidget>
#include <QUrl>

#include "stream/zeqGetThread.h"
#include "gui/zeqTableItem.h"

namespace {
const int kStoredUrlRole = Qt::UserRole;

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
}  // namespace

QStringList zeqStreamRow::fields(const QString& entry) { return entry.split(QLatin1Char(' ')); }

bool zeqStreamRow::hasRow(const QString& entry) { return fields(entry).size() >= 5; }

void zeqStreamRow::insert(QTableWidget* table, int row, const QStringList& f) {
  table->insertRow(row);
  const QUrl url(f.at(0));
  const bool position = f.at(4) == QLatin1String("yes");
  table->setItem(row, Account, cell(url.userInfo(), false));
  QTableWidgetItem* caster =
      cell(url.host() + QLatin1Char(':') + QString::number(url.port()) + url.path(), false);
  caster->setData(kStoredUrlRole, f.at(0));
  table->setItem(row, Caster, caster);
  table->setItem(row, Decoder, cell(f.at(1), true));
  table->setItem(row, Latitude, cell(f.at(2), position));
  table->setItem(row, Longitude, cell(f.at(3), position));
  table->setItem(row, Nmea, cell(f.at(4), false));
  auto* bytes = new zeqTableItem();
  bytes->setFlags(bytes->flags() & ~Qt::ItemIsEditable);
  table->setItem(row, Bytes, bytes);
}

QString zeqStreamRow::entry(const QTableWidget* table, int row) {
  QStringList parts{storedUrl(table, row)};
  for (int c = Decoder; c <= Nmea; ++c) parts << text(table, row, c);
  return parts.join(QLatin1Char(' '));
}

bool zeqStreamRow::matches(const QTableWidget* table, int row, const zeqGetThread* thread) {
  return QUrl(storedUrl(table, row)) == thread->mountPoint() &&
         text(table, row, Latitude).toLatin1() == thread->latitude() &&
         text(table, row, Longitude).toLatin1() == thread->longitude();
}

zeqTableItem* zeqStreamRow::counter(const QTableWidget* table, int row) {
  return dynamic_cast<zeqTableItem*>(table->item(row, Bytes));
}
