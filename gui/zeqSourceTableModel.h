#ifndef ZEQ_SOURCETABLEMODEL_H
#define ZEQ_SOURCETABLEMODEL_H

#include <QAbstractTableModel>
#include <QStringList>

// The stream (STR) records of a source table as the rows of the Add
// Mountpoints dialog: a view over the record lines, which are split only for
// the cells shown, so that a table of hundreds of thousands of records costs
// its lines and no more. Read-only; sorting by a column is the model's own.
class zeqSourceTableModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit zeqSourceTableModel(QObject* parent);

  struct Records {
    QStringList lines;  // in mountpoint order
    int columns = 0;
  };

  // The stream records among a table's lines, in mountpoint order (a stable
  // sort). A record without a mountpoint is no stream and is left out. The
  // first record of the table gives the columns: one per field after "STR",
  // at most as many as there are labels. Meant to run beside the window, on
  // the lines of a download.
  static Records streamRecords(const QStringList& lines);

  void setRecords(const Records& records);

  // The record line of a row, as read.
  const QString& record(int row) const { return records.at(row); }
  // The text shown in a cell; empty for a field that the record lacks.
  QString text(int row, int column) const;
  // The record's field behind a cell, as listed (the nmea field "0" or
  // "1" where the cell shows "no" or "yes").
  QStringView field(int row, int column) const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  void sort(int column, Qt::SortOrder order) override;

 private:
  QStringList records;
  int columns = 0;
  // The order the records stand in.
  int sortColumn = 0;
  Qt::SortOrder sortOrder = Qt::AscendingOrder;
};

#endif
