#ifndef ZEQ_TABLEDLG_H
#define ZEQ_TABLEDLG_H

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class zeqSourceTableFetch;

// "Add Mountpoints": names a caster, downloads its source table in the
// background, and hands the chosen streams over as stream-list entries.
class zeqTableDlg : public QDialog {
  Q_OBJECT
 public:
  explicit zeqTableDlg(QWidget* parent);
  ~zeqTableDlg() override;

  // The process-wide source-table download (see zeqSourceTable).
  static int fetchSourceTable(const QString& casterHost, int casterPort, QStringList& allLines,
                              bool alwaysRead);

  // Stream-list entry "//user:password@host:port/MOUNT FORMAT LAT LON NMEA":
  // account and mountpoint percent-encoded, an IPv6 host in brackets, and no
  // blank from the other fields (each becomes "_").
  static QString mountPointEntry(const QString& user, const QString& password,
                                 const QString& host, int port, const QString& mountPoint,
                                 const QString& format, const QString& latitude,
                                 const QString& longitude, const QString& nmea);

 signals:
  // The receiver takes the list over and deletes it.
  void newMountPoints(QStringList* mountPoints);

 public slots:
  void accept() override;
  void slotGetTable();
  void slotWhatsThis();

 private slots:
  void slotTableFetched(int result, QStringList lines);

 private:
  void showTable(const QStringList& strLines);
  void stopDownload();
  void showStatus(const QString& text);
  QString casterHostText() const;

  QComboBox* casterHostBox;
  QLineEdit* casterPortEdit;
  QLineEdit* casterUserEdit;
  QLineEdit* casterPasswordEdit;
  QPushButton* buttonGetTable;
  QPushButton* buttonCancel;
  QPushButton* buttonOK;
  QPushButton* buttonWhatsThis;
  QTableWidget* sourceTableWidget;
  QLabel* tableStatus;
  QStringList allLines;
  QPointer<zeqSourceTableFetch> download;
};

#endif
