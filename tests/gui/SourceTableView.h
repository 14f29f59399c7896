/*
 * Finds a dialog's source table by object name and reads it through its item model, with column()
 * gathering one column cell by cell from rows() and cell().
 */
#ifndef ZEQ_TESTS_SOURCETABLEVIEW_H
#define ZEQ_TESTS_SOURCETABLEVIEW_H

// The Add Mountpoints dialog's table as a user reads it: its rows, cells
// and column labels.
#include <QAbstractItemModel>
#include <QStringList>
#include <QTableView>
#include <QWidget>

namespace sourcetable {

// Null when the dialog has no descendant of this type and name; the functions below need a valid
// table.
inline QTableView* view(const QWidget* dialog) {
  return dialog->findChild<QTableView*>(QStringLiteral("sourceTableWidget"));
}

inline int rows(const QTableView* table) { return table->model()->rowCount(); }
inline int columns(const QTableView* table) { return table->model()->columnCount(); }

inline QString cell(const QTableView* table, int row, int column) {
  return table->model()->index(row, column).data().toString();
}

inline QString label(const QTableView* table, int column) {
  return table->model()->headerData(column, Qt::Horizontal).toString();
}

inline QStringList column(const QTableView* table, int c) {
  QStringList out;
  for (int r = 0; r < rows(table); ++r) out << cell(table, r, c);
  return out;
}

}  // namespace sourcetable

#endif
