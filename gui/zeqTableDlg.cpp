/*
 * Lets the user name a caster, fetches its source table through a download object and turns the
 * selected rows into stream-list entries. Get table clears the view and starts the download; its
 * result comes back to a slot that fills the model and words the status line. OK stores the caster
 * settings, builds one entry per chosen row and emits the list. The download pointer is the shared
 * state: it is non-null only while a result is awaited, and it must be cleared whenever a download
 * is given up or has answered.
 */
#include "gui/zeqTableDlg.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMetaMethod>
#include <QPushButton>
#include <QSettings>
#include <QTableView>
#include <QVBoxLayout>
#include <QWhatsThis>
#include <iterator>
#include <optional>
#include <vector>

#include "app/zeqSettingsStore.h"
#include "ntrip/zeqSourceTable.h"
#include "core/zeqWait.h"
#include "gui/zeqSourceTableFetch.h"

namespace {
// The caster password of the last OK: kept for the program run only, never
// in the settings store.
std::optional<QString>& heldPassword() {
  // Empty until the first OK of the run, so the constructor can tell "no OK yet" from an OK with
  // an empty password.
  static std::optional<QString> password;
  return password;
}

// A port text as a number; anything that is not a port counts as 0.
int portNumber(const QString& text) {
  bool ok = false;
  // Text such as "abc" fails to parse and "70000" parses but is out of range; both give 0.
  const int port = text.toInt(&ok, 10);
  return ok && port >= 0 && port <= 65535 ? port : 0;
}

// Every byte but the unreserved characters as %XX.
QString percentEncoded(QStringView text) {
  // The encoded text is pure ASCII, so reading it back as Latin-1 loses nothing. "a:b@c" becomes
  // "a%3Ab%40c", which keeps an account from being read as URL separators.
  return QString::fromLatin1(text.toUtf8().toPercentEncoding());
}

// " " and one blank-free field of a stream-list entry.
void appendField(QString& entry, QStringView text) {
  // The blank is added even for an empty field, so that the fields after it keep their places when
  // the entry is split at single blanks. "RTCM 3.2" is added as " RTCM_3.2".
  entry += QLatin1Char(' ');
  for (const QChar c : text.trimmed()) entry += c.isSpace() ? QChar(QLatin1Char('_')) : c;
}

// "//user:password@host:port/", the start of every entry for one caster.
// Built by hand: QUrl's setters would encode an encoded account again.
QString casterPrefix(const QString& user, const QString& password, const QString& host, int port) {
  // User "me", password "p:w", host "::1" and port 2101 give "//me:p%3Aw@[::1]:2101/".
  QString url = QStringLiteral("//") + percentEncoded(user);
  if (!password.isEmpty()) url += QLatin1Char(':') + percentEncoded(password);
  // The "@" is also needed for a password without a user, or the password would run into the host.
  if (!user.isEmpty() || !password.isEmpty()) url += QLatin1Char('@');
  // A host typed with its brackets is left as it is, so they are not doubled.
  const bool ipv6 = host.contains(QLatin1Char(':')) && !host.startsWith(QLatin1Char('['));
  url += ipv6 ? QLatin1Char('[') + host + QLatin1Char(']') : host;
  return url + QLatin1Char(':') + QString::number(port) + QLatin1Char('/');
}

// latin1: the record was read as Latin-1, so the caster listed the name's
// Latin-1 bytes and expects them back.
QString entry(const QString& prefix, QStringView mountPoint, QStringView format,
              QStringView latitude, QStringView longitude, QStringView nmea, bool latin1) {
  QString text = prefix;
  // Only an estimate to save reallocations: an encoded byte takes three characters, and the 4
  // stands for the blanks before the fields. The string still grows if a name needs more.
  text.reserve(prefix.size() + 3 * mountPoint.size() + format.size() + latitude.size() +
               longitude.size() + nmea.size() + 4);
  // The two encodings differ for every non-ASCII character: "ü" becomes "%FC" from Latin-1 but
  // "%C3%BC" from UTF-8.
  text += latin1 ? QString::fromLatin1(mountPoint.toLatin1().toPercentEncoding())
                 : percentEncoded(mountPoint);
  for (const QStringView field : {format, latitude, longitude, nmea}) appendField(text, field);
  return text;
}

const char* hostHelp =
    "<p>Enter the NTRIP broadcaster hostname or IP number and port number.</p>"
    "<p><u>http://www.rtcm-ntrip.org/home</u> provides information about known NTRIP broadcaster "
    "installations.</p>"
    "<p>Two public NTRIP broadcasters are <u>http://www.euref-ip.net/home</u> and "
    "<u>http://www.igs-ip.net/home</u>.</p>";

// The argument closes the first paragraph in place of %1 and brings its own full stop.
QString accountHelp(const char* lastWord) {
  return QStringLiteral(
             "<p>Access to some streams on NTRIP broadcasters may be restricted. You'll need to "
             "enter a valid 'User ID' and 'Password' for access to these protected streams. "
             "Accounts are usually provided per NTRIP broadcaster through a registration %1</p>"
             "<p>Accounts for the protected streams on <u>www.euref-ip.net</u> and "
             "<u>www.igs-ip.net</u> are requested on "
             "<u>http://igs.bkg.bund.de/index_ntrip_reg.htm</u>.</p>")
      .arg(QLatin1String(lastWord));
}

const char* tableHelp =
    "<p>Use the 'Get Table' button to download the sourcetable from the NTRIP broadcaster. Select "
    "the desired streams line by line, using +Shift and +Ctrl when necessary. Hit 'OK' to return "
    "to the main window.</p><p>Pay attention to data fields 'format' and 'format-details'. Keep in "
    "mind that ZEQ can only decode and convert streams that come in RTCM Version 2.x, RTCM Version "
    "3.x, or RTIGS format. RTCM Version 2.x streams must contain message Type 18 and 19 or 20 and "
    "21 while RTCM Version 3.x streams must contain GPS or SBAS message Type 1002 or 1004 and may "
    "contain GLONASS message types 1010 or 1012. See data field 'format-details' for available "
    "message types and their repetition rates in brackets.</p><p>Note that in order to produce "
    "RINEX Navigation files, RTCM Version 3.x streams containing message Type 1019 (GPS) and 1020 "
    "(GLONASS) or RTIGS streams are required.</p><p>Search for RTCM Version 3.x streams "
    "containing (premature) message Types 4056 and 4057 if you need corrections to Broadcast "
    "Ephemeris.</p><p>The content of data field 'nmea' tells you whether a stream retrieval needs "
    "to be initiated by ZEQ by sending an NMEA-GGA message containing the user (or virtual "
    "reference station)'s coordinate.</p>";

// Caster text shown in the dialog: one line, not too long.
QString shortened(const QString& text) {
  const int maxLength = 80;
  // Line breaks and runs of blanks become single blanks before the length is measured. A line of
  // 81 characters is cut to 80 and gets the three dots on top.
  QString line = text.simplified();
  if (line.size() > maxLength) line = line.left(maxLength) + QStringLiteral("...");
  return line;
}
}  // namespace

zeqTableDlg::zeqTableDlg(QWidget* parent) : QDialog(parent) {
  setMinimumSize(600, 400);
  setWindowTitle(tr("Add Mountpoints"));
  auto* mainLayout = new QVBoxLayout(this);

  QSettings settings;
  casterHostBox = new QComboBox();
  casterHostBox->setObjectName(QStringLiteral("casterHostBox"));
  casterHostBox->setEditable(true);
  casterHostBox->setDuplicatesEnabled(false);
  // The width of one "w" is the unit for the field widths below, so they follow the font.
  const int ww = casterHostBox->fontMetrics().horizontalAdvance(QLatin1Char('w'));
  casterHostBox->setMaximumWidth(20 * ww);
  // The last used host goes in first, so that index 0 selects it below.
  casterHostBox->addItem(settings.value(QStringLiteral("casterHost")).toString());
  const QStringList hostList = settings.value(QStringLiteral("casterHostList")).toStringList();
  for (const QString& host : hostList) {
    // The box's own duplicate setting does not cover items added by code, hence the search. It
    // ignores case, so "Caster" and "caster" are listed once.
    if (casterHostBox->findText(host, Qt::MatchFixedString) < 0) casterHostBox->addItem(host);
  }
  casterHostBox->setCurrentIndex(0);

  casterPortEdit = new QLineEdit(settings.value(QStringLiteral("casterPort")).toString());
  casterPortEdit->setObjectName(QStringLiteral("casterPortEdit"));
  casterPortEdit->setMaximumWidth(9 * ww);
  casterUserEdit = new QLineEdit(settings.value(QStringLiteral("casterUser")).toString());
  casterUserEdit->setObjectName(QStringLiteral("casterUserEdit"));
  casterUserEdit->setMaximumWidth(9 * ww);
  // The password of an OK in this run goes before a stored one, which accept removes from the
  // settings.
  casterPasswordEdit = new QLineEdit(
      heldPassword() ? *heldPassword() : settings.value(QStringLiteral("casterPassword")).toString());
  casterPasswordEdit->setObjectName(QStringLiteral("casterPasswordEdit"));
  casterPasswordEdit->setEchoMode(QLineEdit::Password);
  casterPasswordEdit->setMaximumWidth(9 * ww);

  casterHostBox->setWhatsThis(tr(hostHelp));
  casterPortEdit->setWhatsThis(tr(hostHelp));
  casterUserEdit->setWhatsThis(accountHelp("process."));
  casterPasswordEdit->setWhatsThis(accountHelp("procedure."));

  auto* editLayout = new QGridLayout();
  editLayout->addWidget(new QLabel(tr("Caster host")), 0, 0);
  editLayout->addWidget(casterHostBox, 0, 1);
  editLayout->addWidget(new QLabel(tr("Caster port")), 0, 2);
  editLayout->addWidget(casterPortEdit, 0, 3);
  editLayout->addWidget(new QLabel(tr("User")), 1, 0);
  editLayout->addWidget(casterUserEdit, 1, 1);
  editLayout->addWidget(new QLabel(tr("Password")), 1, 2);
  editLayout->addWidget(casterPasswordEdit, 1, 3);
  mainLayout->addLayout(editLayout);

  sourceTableModel = new zeqSourceTableModel(this);
  sourceTableWidget = new QTableView(this);
  sourceTableWidget->setObjectName(QStringLiteral("sourceTableWidget"));
  sourceTableWidget->setWhatsThis(tr(tableHelp));
  sourceTableWidget->setModel(sourceTableModel);
  sourceTableWidget->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Whole rows are selected because accept recognises a chosen row by its first cell.
  sourceTableWidget->setSelectionBehavior(QAbstractItemView::SelectRows);
  mainLayout->addWidget(sourceTableWidget);

  // What became of the last download, in words (caster text shown as plain
  // text), wrapped so that its end stays in sight.
  tableStatus = new QLabel();
  tableStatus->setObjectName(QStringLiteral("tableStatus"));
  tableStatus->setTextFormat(Qt::PlainText);
  tableStatus->setWordWrap(true);
  tableStatus->hide();
  mainLayout->addWidget(tableStatus);

  buttonWhatsThis = new QPushButton(tr("Help=Shift+F1"), this);
  buttonWhatsThis->setObjectName(QStringLiteral("buttonWhatsThis"));
  connect(buttonWhatsThis, &QPushButton::clicked, this, &zeqTableDlg::slotWhatsThis);
  buttonGetTable = new QPushButton(tr("Get table"), this);
  buttonGetTable->setObjectName(QStringLiteral("buttonGetTable"));
  connect(buttonGetTable, &QPushButton::clicked, this, &zeqTableDlg::slotGetTable);
  buttonCancel = new QPushButton(tr("Cancel"), this);
  buttonCancel->setObjectName(QStringLiteral("buttonCancel"));
  connect(buttonCancel, &QPushButton::clicked, this, &QDialog::reject);
  buttonOK = new QPushButton(tr("OK"), this);
  buttonOK->setObjectName(QStringLiteral("buttonOK"));
  connect(buttonOK, &QPushButton::clicked, this, &zeqTableDlg::accept);
  // Enter in an edit field thus starts the download rather than closing the dialog with OK.
  buttonGetTable->setDefault(true);

  auto* buttonLayout = new QHBoxLayout();
  buttonLayout->addWidget(buttonWhatsThis);
  buttonLayout->addStretch(1);
  buttonLayout->addWidget(buttonGetTable);
  buttonLayout->addWidget(buttonCancel);
  buttonLayout->addWidget(buttonOK);
  mainLayout->addLayout(buttonLayout);

  // However the dialog ends (OK, Cancel, Escape, close button), a download
  // still running is given up.
  connect(this, &QDialog::finished, this, &zeqTableDlg::stopDownload);
}

// A dialog can be destroyed without having finished, so the download is given up here too; a
// second call does nothing.
zeqTableDlg::~zeqTableDlg() { stopDownload(); }

// Handed to the download object as a plain function. It is static and uses no dialog member, so a
// call does not depend on a dialog that still exists.
zeqSourceTable::Download zeqTableDlg::fetchSourceTable(const QString& casterHost, int casterPort,
                                                       bool alwaysRead) {
  // The proxy as stored now: the window may just have asked for a new one.
  return zeqSourceTable::download(casterHost, casterPort, alwaysRead,
                                  zeqSettingsStore::read()->proxy);
}

QString zeqTableDlg::casterHostText() const { return casterHostBox->currentText().trimmed(); }

// Both slotGetTable and accept ask this first and return when it is false, before they change
// anything.
bool zeqTableDlg::casterHostUsable() {
  // A blank would split the stream-list entry; a control character names no host.
  for (const QChar c : casterHostText()) {
    if (c.isSpace() || c.category() == QChar::Other_Control) {
      showStatus(tr("The caster host must not hold blanks or control characters"));
      return false;
    }
  }
  return true;
}

// Can be called repeatedly: accept calls it, then the finished signal, then the destructor. The
// order matters, since the disconnect and the stop request need the pointer that is cleared last.
// Clearing it lets slotGetTable start anew and makes slotTableFetched ignore a late result.
void zeqTableDlg::stopDownload() {
  if (!download) return;
  disconnect(download, nullptr, this, nullptr);
  zeqWait::requestStop(download);
  download = nullptr;
}

void zeqTableDlg::showStatus(const QString& text) {
  tableStatus->setText(text);
  // An empty text hides the label, so it takes no room in the layout.
  tableStatus->setVisible(!text.isEmpty());
}

void zeqTableDlg::slotGetTable() {
  // One download at a time: a click while one is pending is ignored.
  if (download || !casterHostUsable()) return;
  buttonGetTable->setEnabled(false);
  allLines.clear();
  // Sorting stays off until showTable has set the new records and the sort indicator.
  sourceTableWidget->setSortingEnabled(false);
  sourceTableModel->setRecords(zeqSourceTableModel::Records());
  showStatus(tr("Retrieving table of data ..."));

  // No parent is passed: the object deletes itself and may outlive the dialog.
  download = new zeqSourceTableFetch(casterHostText(), portNumber(casterPortEdit->text()),
                                     &zeqTableDlg::fetchSourceTable);
  // Connected before the start, so that a quick answer cannot be missed.
  connect(download, &zeqSourceTableFetch::fetched, this, &zeqTableDlg::slotTableFetched);
  download->start();
}

// A call that was already queued can still arrive after stopDownload has disconnected, perhaps
// when a newer download is running. Comparing the sender with the current download drops it.
void zeqTableDlg::slotTableFetched(zeqSourceTable::Download fetched,
                                   zeqSourceTableModel::Records streamRecords) {
  if (!download || sender() != download) return;  // a download given up meanwhile
  download = nullptr;  // it deletes itself
  allLines = fetched.lines;
  // Kept until accept, which needs it to choose the encoding of each mountpoint name.
  latin1Lines = fetched.latin1Lines;

  if (fetched.end == zeqSourceTable::NoConnection) {
    showStatus(tr("Cannot retrieve table of data"));
    buttonGetTable->setEnabled(true);
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("ZEQ"),
                                tr("Cannot retrieve table of data"), QMessageBox::Ok);
    // The box is shown without blocking and has no parent, so closing it must also delete it.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    box->show();
    return;
  }

  const bool hasStreams = !streamRecords.lines.isEmpty();
  // Streams of a table that was cut or broken off are shown too, and can be chosen while the
  // status line tells what is missing.
  if (hasStreams) showTable(streamRecords);
  // Only a whole table with streams ends the downloads of this dialog; any
  // other answer says what it was and leaves a retry open.
  const QString failure = downloadStatus(fetched, hasStreams);
  showStatus(failure);
  buttonGetTable->setEnabled(!failure.isEmpty());
}

// The first test that applies decides the text. slotTableFetched handles a failed connection
// itself and returns before it gets here.
QString zeqTableDlg::downloadStatus(const zeqSourceTable::Download& fetched, bool hasStreams) {
  const QStringList& lines = fetched.lines;
  const qint64 mebibyte = 1024 * 1024;
  // Must come first, because the tests below read the first and the last line.
  if (lines.isEmpty()) return tr("No answer from the caster");
  if (!lines.first().startsWith(QLatin1String("SOURCETABLE 200 OK"))) {
    return tr("No table of data, the caster answered: %1").arg(shortened(lines.first()));
  }
  // Tested before the end mark: a table cut at a bound would usually lack that mark as well, and
  // the caster would be blamed for stopping. The size and line bounds are in bytes, so 8388608
  // reads as 8 MiB, while the time bound is in seconds.
  switch (fetched.end) {
    case zeqSourceTable::SizeBound:
      return tr("Table of data cut at %1 MiB").arg(fetched.bound / mebibyte);
    case zeqSourceTable::TimeBound:
      return tr("Table of data cut after %1 s").arg(fetched.bound);
    case zeqSourceTable::LineBound:
      return tr("Table of data cut at a line over %1 MiB").arg(fetched.bound / mebibyte);
    default:
      break;
  }
  if (!lines.last().startsWith(QLatin1String("ENDSOURCETABLE"))) {
    return tr("Incomplete table of data: the caster stopped before its end");
  }
  if (!hasStreams) return tr("The table of data holds no streams");
  return QString();
}

void zeqTableDlg::showTable(const zeqSourceTableModel::Records& streamRecords) {
  QTableView* table = sourceTableWidget;
  // Painting is held back until the records and widths are set, so the view is not redrawn for
  // each step.
  table->setUpdatesEnabled(false);
  sourceTableModel->setRecords(streamRecords);
  // The records come in mountpoint order: enabling the sort costs nothing.
  table->horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
  // This sorts at once by the header's indicator, so the indicator has to be set before it.
  table->setSortingEnabled(true);

  const int w = fontMetrics().horizontalAdvance(QLatin1Char('w'));
  // Widths in units of "w", by column. A 0 leaves the view's own width, as does a column beyond
  // the end of this list.
  const int widths[] = {10, 0, 8, 15, 8, 8, 8, 8, 8, 8, 8, 8, 15, 8, 8, 8, 8, 15};
  const int columns = sourceTableModel->columnCount();
  for (int column = 0; column < columns && column < int(std::size(widths)); ++column) {
    if (widths[column] > 0) table->setColumnWidth(column, widths[column] * w);
  }
  table->setUpdatesEnabled(true);
}

void zeqTableDlg::accept() {
  // A refused host leaves the dialog open, the settings untouched and a running download alive.
  if (!casterHostUsable()) return;
  stopDownload();
  QSettings settings;
  const QString host = casterHostText();
  settings.setValue(QStringLiteral("casterHost"), host);
  // The host used now comes first, so that the hosts kept are the latest.
  QStringList hosts{host};
  // With "b" in use and "a", "b", "c" in the box, the stored list is "b", "a", "c". Case is
  // ignored, as when the constructor fills the box.
  for (int i = 0; i < casterHostBox->count(); ++i) {
    const QString item = casterHostBox->itemText(i);
    if (!item.isEmpty() && item.compare(host, Qt::CaseInsensitive) != 0) hosts << item;
  }
  settings.setValue(QStringLiteral("casterHostList"), hosts);
  settings.setValue(QStringLiteral("casterPort"), casterPortEdit->text());
  settings.setValue(QStringLiteral("casterUser"), casterUserEdit->text());
  const QString user = casterUserEdit->text();
  const QString password = casterPasswordEdit->text();
  // Remembered in memory for the next dialog of this run, while any copy in the settings is
  // removed.
  heldPassword() = password;
  settings.remove(QStringLiteral("casterPassword"));

  const QString prefix = casterPrefix(user, password, host, portNumber(casterPortEdit->text()));
  // The selection read once, as ranges: a row counts when its first cell is
  // selected. Entries follow the rows as they stand.
  const int rows = sourceTableModel->rowCount();
  // One flag per row, so that a row met in two ranges still gives one entry, and entries come in
  // table order whatever the order of the clicks.
  std::vector<bool> chosen(rows, false);
  for (const QItemSelectionRange& range : sourceTableWidget->selectionModel()->selection()) {
    if (range.left() != 0) continue;
    // Clamped to the model's rows, so the flags are never indexed out of range.
    for (int row = qMax(range.top(), 0); row <= range.bottom() && row < rows; ++row) chosen[row] = true;
  }
  auto* mountPoints = new QStringList();
  for (int row = 0; row < rows; ++row) {
    if (!chosen[row]) continue;
    auto field = [&](int column) { return sourceTableModel->field(row, column); };
    // The nmea value is taken as shown, "yes" or "no", and not as the record's "0" or "1", because
    // zeqStreamRow compares it with "yes". The temporary string from text() lives until the append
    // ends, which the view passed to entry relies on.
    mountPoints->append(entry(prefix, field(0), field(2), field(8), field(9),
                              sourceTableModel->text(row, 10),
                              latin1Lines.contains(sourceTableModel->record(row))));
  }
  // The receiver deletes the list, so a second receiver would delete it again; with none connected
  // it has to be freed here.
  if (isSignalConnected(QMetaMethod::fromSignal(&zeqTableDlg::newMountPoints))) {
    emit newMountPoints(mountPoints);
  } else {
    delete mountPoints;  // nobody to take it over
  }
  // Comes last because it closes the dialog; the finished signal it emits finds no download left
  // to stop.
  QDialog::accept();
}

// Builds an entry with the same helpers as accept, but from plain texts. User "u", password "p",
// host "h", port 2101, mountpoint "M" and the fields "RTCM 3", "50.1", "8.7", "yes" give
// "//u:p@h:2101/M RTCM_3 50.1 8.7 yes".
QString zeqTableDlg::mountPointEntry(const QString& user, const QString& password,
                                     const QString& host, int port, const QString& mountPoint,
                                     const QString& format, const QString& latitude,
                                     const QString& longitude, const QString& nmea,
                                     bool latin1) {
  return entry(casterPrefix(user, password, host, port), mountPoint, format, latitude, longitude,
               nmea, latin1);
}

// The next click on a widget then shows the help text set for it in the constructor.
void zeqTableDlg::slotWhatsThis() { QWhatsThis::enterWhatsThisMode(); }
