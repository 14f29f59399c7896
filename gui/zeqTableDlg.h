#ifndef ZEQ_TABLEDLG_H
#define ZEQ_TABLEDLG_H

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QSet>
#include <QStringList>

#include "gui/zeqSourceTableModel.h"
#include "ntrip/zeqSourceTable.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class zeqSourceTableFetch;

// "Add Mountpoints": names a caster, downloads its source table in the
// background, and hands the chosen streams over as stream-list entries.
class zeqTableDlg : public QDialog {
  Q_OBJECT
 public:
  explicit zeqTableDlg(QWidget* parent);
  ~zeqTableDlg() override;

  // The process-wide source-table download (see zeqSourceTable).
  static zeqSourceTable::Download fetchSourceTable(const QString& casterHost, int casterPort,
                                                   bool alwaysRead);

  // What the status line says of a download that made a connection; empty
  // for a whole table with streams.
  static QString downloadStatus(const zeqSourceTable::Download& download, bool hasStreams);

  // Stream-list entry "//user:password@host:port/MOUNT FORMAT LAT LON NMEA":
  // account and mountpoint percent-encoded, an IPv6 host in brackets, and no
  // blank from the other fields (each becomes "_"). The mountpoint goes as
  // its UTF-8 bytes, or its Latin-1 bytes when it comes from a record read
  // as Latin-1.
  static QString mountPointEntry(const QString& user, const QString& password,
                                 const QString& host, int port, const QString& mountPoint,
                                 const QString& format, const QString& latitude,
                                 const QString& longitude, const QString& nmea,
                                 bool latin1 = false);

 signals:
  // The receiver takes the list over and deletes it.
  void newMountPoints(QStringList* mountPoints);

 public slots:
  void accept() override;
  void slotGetTable();
  void slotWhatsThis();

 private slots:
  void slotTableFetched(zeqSourceTable::Download download,
                        zeqSourceTableModel::Records streamRecords);

 private:
  void showTable(const zeqSourceTableModel::Records& streamRecords);
  void stopDownload();
  void showStatus(const QString& text);
  QString casterHostText() const;
  // Says on the status line why the host text cannot name a caster; false then.
  bool casterHostUsable();

  QComboBox* casterHostBox;
  QLineEdit* casterPortEdit;
  QLineEdit* casterUserEdit;
  QLineEdit* casterPasswordEdit;
  QPushButton* buttonGetTable;
  QPushButton* buttonCancel;
  QPushButton* buttonOK;
  QPushButton* buttonWhatsThis;
  QTableView* sourceTableWidget;
  zeqSourceTableModel* sourceTableModel;
  QLabel* tableStatus;
  QStringList allLines;
  QSet<QString> latin1Lines;  // of the table shown
  QPointer<zeqSourceTableFetch> download;
};

#endif
