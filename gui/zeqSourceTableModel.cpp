/*
 * Turns raw source-table lines into a sortable table of stream records. streamRecords() filters
 * and sorts the lines and needs no model object, setRecords() then puts the result on display, and
 * the views read it through data() and headerData(). Records stay whole text lines; a field is cut
 * out each time it is needed. sort() reorders the lines and moves the views' persistent indexes
 * along with them.
 */
#include "gui/zeqSourceTableModel.h"

#include <QStringView>
#include <algorithm>
#include <numeric>
#include <vector>

#include "ntrip/zeqSourceTable.h"

namespace {
// Position of "nmea" in the labels below, counted from 0.
const int kNmeaColumn = 10;

const QStringList& columnLabels() {
  static const QStringList labels =
      QStringLiteral("mountpoint,identifier,format,format-details,carrier,system,network,country,"
                     "latitude,longitude,nmea,solution,generator,compress.,authentic.,fee,bitrate,"
                     "misc")
          .split(QLatin1Char(','));
  return labels;
}

// Field column + 1 of a record (field 0 is "STR").
QStringView fieldOf(const QString& record, int column) {
  return zeqSourceTable::recordField(record, column + 1);
}

// Indices of records in the order of their field at column; records with
// equal fields keep their order among themselves.
std::vector<int> orderBy(const QStringList& records, int column, Qt::SortOrder order) {
  // The keys are views into the strings of records, which must stay unchanged until the sort is
  // done.
  std::vector<QStringView> keys;
  keys.reserve(records.size());
  for (const QString& record : records) keys.push_back(fieldOf(record, column));
  std::vector<int> indices(records.size());
  std::iota(indices.begin(), indices.end(), 0);
  const bool ascending = order == Qt::AscendingOrder;
  std::stable_sort(indices.begin(), indices.end(), [&](int a, int b) {
    // Fields compare as text, numbers too: "1200" comes before "300".
    const int c = keys[a].compare(keys[b]);
    // Descending swaps the test instead of reversing the result, which would turn equal records
    // around.
    return ascending ? c < 0 : c > 0;
  });
  return indices;
}
}  // namespace

zeqSourceTableModel::zeqSourceTableModel(QObject* parent) : QAbstractTableModel(parent) {}

zeqSourceTableModel::Records zeqSourceTableModel::streamRecords(const QStringList& lines) {
  QStringList found;
  for (const QString& line : lines) {
    if (line.startsWith(QLatin1String("STR")) && !fieldOf(line, 0).isEmpty()) found.append(line);
  }
  Records out;
  if (found.isEmpty()) return out;
  // The first record found sets the width for the whole table: 19 fields give 18 columns, and more
  // are cut to the 18 labels.
  const int fields = int(zeqSourceTable::recordFields(found.first()).size());
  out.columns = qBound(0, fields - 1, int(columnLabels().size()));
  out.lines.reserve(found.size());
  for (int i : orderBy(found, 0, Qt::AscendingOrder)) out.lines.append(found.at(i));
  return out;
}

void zeqSourceTableModel::setRecords(const Records& shown) {
  beginResetModel();
  records = shown.lines;
  columns = shown.columns;
  // streamRecords() delivers this order, so sort() may skip a request for it.
  sortColumn = 0;
  sortOrder = Qt::AscendingOrder;
  endResetModel();
}

QStringView zeqSourceTableModel::field(int row, int column) const {
  if (row < 0 || row >= records.size() || column < 0 || column >= columns) return QStringView();
  return fieldOf(records.at(row), column);
}

QString zeqSourceTableModel::text(int row, int column) const {
  // Checked here as well as in field(): otherwise a bad row in the nmea column would give an empty
  // value, which reads as "yes".
  if (row < 0 || row >= records.size() || column < 0 || column >= columns) return QString();
  const QStringView value = field(row, column);
  if (column == kNmeaColumn) {
    return value == QLatin1String("0") ? QStringLiteral("no") : QStringLiteral("yes");
  }
  return value.toString();
}

int zeqSourceTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(records.size());
}

int zeqSourceTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : columns;
}

QVariant zeqSourceTableModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid()) return QVariant();
  return text(index.row(), index.column());
}

QVariant zeqSourceTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < columns)
    return columnLabels().at(section);
  return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags zeqSourceTableModel::flags(const QModelIndex& index) const {
  return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
}

void zeqSourceTableModel::sort(int column, Qt::SortOrder order) {
  if (column < 0 || column >= columns || (column == sortColumn && order == sortOrder)) return;
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  const std::vector<int> fromRow = orderBy(records, column, order);
  QStringList sorted;
  sorted.reserve(records.size());
  std::vector<int> toRow(records.size());
  for (int row = 0; row < int(fromRow.size()); ++row) {
    sorted.append(records.at(fromRow[row]));
    // fromRow maps new to old, toRow old to new: C, A, B ascending gives fromRow 1, 2, 0 and toRow
    // 2, 0, 1.
    toRow[fromRow[row]] = row;
  }
  // Taken after layoutAboutToBeChanged, so indexes that views save in reply to it are moved too.
  const QModelIndexList before = persistentIndexList();
  QModelIndexList after;
  after.reserve(before.size());
  for (const QModelIndex& index : before) after.append(this->index(toRow[index.row()], index.column()));
  records = sorted;
  changePersistentIndexList(before, after);
  sortColumn = column;
  sortOrder = order;
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
