// Pictures of the Add Mountpoints dialog on a real display: empty, with the
// table of a scripted caster on 127.0.0.1, with a table cut at a line over
// the line bound, with a long refusal on the status line, and with its
// warning after a refused connection. Usage: zeq_screens_tabledlg OUTPUT_DIRECTORY
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdio>

#include "app/zeqApp.h"
#include "app/zeqStartup.h"
#include "gui/zeqTableDlg.h"
#include "support/TestCaster.h"

namespace {
// Neighbouring literals join into one, so a record may span two source lines; a line of the table
// ends only at its \r\n.
const QByteArray records =
    "CAS;127.0.0.1;2101;ZEQ test caster;ZEQ;0;AUT;47.07;15.49;none\r\n"
    "NET;ZEQNET;ZEQ;B;N;none;none;none;none\r\n"
    "STR;GRAS0;Caussols;RTCM 3;1004(1),1006(10),1008(10),1019(60);2;GPS;ZEQNET;FRA;43.75;6.92;0;0;"
    "Trimble NetR5;none;B;N;2400;\r\n"
    "STR;BEND0;Bend;RTCM 2.3;1(1),3(10),18(1),19(1);2;GPS;ZEQNET;USA;44.05;-121.31;0;0;"
    "Leica GR25;none;B;N;4800;\r\n"
    "STR;WTZR0;Wettzell;RTCM 3.1;1004(1),1012(1),1033(10);2;GPS+GLO;ZEQNET;DEU;49.14;12.88;0;0;"
    "Javad TRE_G3TH;none;B;N;3600;\r\n"
    "STR;VRS00;Virtual;RTCM 3;1004(1),1012(1);2;GPS+GLO;ZEQNET;AUT;47.07;15.49;1;1;"
    "Network;none;B;Y;3600;\r\n"
    "STR;CLK10;Orbit and clock;RTCM 3;4056(5),4057(5);0;GPS;ZEQNET;DEU;50.09;8.66;0;1;"
    "Processor;none;N;N;1200;\r\n"
    "STR;ZIMM0;Zimmerwald;RTIGS;300(1);2;GPS;ZEQNET;CHE;46.88;7.47;0;0;Trimble;none;B;N;2000;\r\n";

// The picture format follows from the .png ending of the path. A failure is reported and returned,
// and the caller goes on with the remaining pictures.
bool save(QWidget* widget, const QString& path) {
  const bool ok = widget->grab().save(path);
  std::fprintf(ok ? stdout : stderr, "%s %s\n", ok ? "wrote" : "cannot write", qPrintable(path));
  return ok;
}

// The dialog opens its warning itself and hands out no pointer, so the box is looked for among the
// application's top-level windows. Hidden boxes are passed over.
QMessageBox* visibleMessageBox() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<QMessageBox*>(widget);
    if (box && box->isVisible()) return box;
  }
  return nullptr;
}

// Finds the dialog's inner widgets by object name. findChild gives null when name or type doesn't
// match, so the names here must follow those in the dialog. The pointers belong to the dialog and
// end with it.
struct Parts {
  explicit Parts(zeqTableDlg& d)
      : host(d.findChild<QComboBox*>(QStringLiteral("casterHostBox"))),
        port(d.findChild<QLineEdit*>(QStringLiteral("casterPortEdit"))),
        user(d.findChild<QLineEdit*>(QStringLiteral("casterUserEdit"))),
        password(d.findChild<QLineEdit*>(QStringLiteral("casterPasswordEdit"))),
        getTable(d.findChild<QPushButton*>(QStringLiteral("buttonGetTable"))),
        table(d.findChild<QTableView*>(QStringLiteral("sourceTableWidget"))),
        status(d.findChild<QLabel*>(QStringLiteral("tableStatus"))) {}
  QComboBox* host;
  QLineEdit* port;
  QLineEdit* user;
  QLineEdit* password;
  QPushButton* getTable;
  QTableView* table;
  QLabel* status;
};
}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 2) {
    std::fputs("usage: zeq_screens_tabledlg OUTPUT_DIRECTORY\n", stderr);
    return 2;
  }
  const QString outDir = QString::fromLocal8Bit(argv[1]);
  QTemporaryDir settingsDir;
  // Identity, format and path are set before the application object and the first QSettings,
  // because a QSettings takes them over when it is constructed. The run thus works on the
  // temporary directory and leaves the user's own settings alone.
  zeqStartup::setSettingsIdentity();
  QSettings::setDefaultFormat(QSettings::IniFormat);
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
  zeqApp app(argc, argv, true);
  QDir().mkpath(outDir);
  bool ok = true;

  // Written before the first dialog is built, so that each dialog finds a caster and a user
  // already stored.
  QSettings settings;
  settings.setValue(QStringLiteral("casterHost"), QStringLiteral("www.euref-ip.net"));
  settings.setValue(QStringLiteral("casterHostList"), QStringList{"www.igs-ip.net", "127.0.0.1"});
  settings.setValue(QStringLiteral("casterPort"), 2101);
  settings.setValue(QStringLiteral("casterUser"), QStringLiteral("ntripuser"));

  {
    zeqTableDlg dialog(nullptr);
    dialog.show();
    // Gives the window time to be laid out and painted before it is grabbed.
    QTest::qWait(200);
    ok &= save(&dialog, outDir + QStringLiteral("/tabledlg-empty.png"));
  }

  {
    TestCaster caster;
    caster.setScript("/", TestCaster::sourceTable(records));
    zeqTableDlg dialog(nullptr);
    Parts parts(dialog);
    dialog.show();
    parts.host->setEditText(TestCaster::host());
    parts.port->setText(QString::number(caster.port()));
    parts.password->setText(QStringLiteral("secret"));
    parts.getTable->click();
    // Rows in the model are the sign that the table has arrived. On a timeout the picture is still
    // taken, to show the state reached, and the exit status tells of the failure.
    if (!QTest::qWaitFor([&] { return parts.table->model()->rowCount() > 0; }, 15000)) {
      std::fputs("no table from the test caster\n", stderr);
      ok = false;
    }
    // Rows count from 0, so this marks the second one and the picture shows a selection.
    parts.table->selectRow(1);
    QTest::qWait(200);
    ok &= save(&dialog, outDir + QStringLiteral("/tabledlg-table.png"));
  }

  // Answers that end otherwise: the status line says how, wrapped to fit.
  const QList<QPair<QString, TestCaster::Script>> endings = {
      {QStringLiteral("cut"),
       TestCaster::raw("SOURCETABLE 200 OK\r\n" + records + QByteArray(1100 * 1024, 'x'), false)},
      {QStringLiteral("refused"),
       TestCaster::raw("HTTP/1.0 403 Forbidden: this caster serves the registered users of our network only\r\n",
                       true)},
  };
  // Each ending gets its own caster and dialog, so no status text carries over. The cut answer
  // sends 1126400 bytes without a line end and leaves the connection open; the refusal is one long
  // line, then a close.
  for (const auto& ending : endings) {
    TestCaster caster;
    caster.setScript("/", ending.second);
    zeqTableDlg dialog(nullptr);
    Parts parts(dialog);
    dialog.show();
    parts.host->setEditText(TestCaster::host());
    parts.port->setText(QString::number(caster.port()));
    parts.getTable->click();
    // These downloads may bring no rows, so the button being enabled again marks the end. qWaitFor
    // tests the condition at once, so the click must have disabled the button before it returns.
    if (!QTest::qWaitFor([&] { return parts.getTable->isEnabled(); }, 15000)) {
      std::fprintf(stderr, "no end of the %s download\n", qPrintable(ending.first));
      ok = false;
    }
    QTest::qWait(200);
    ok &= save(&dialog, outDir + QStringLiteral("/tabledlg-%1.png").arg(ending.first));
  }

  {
    zeqTableDlg dialog(nullptr);
    Parts parts(dialog);
    dialog.show();
    parts.host->setEditText(TestCaster::host());
    parts.port->setText(QString::number(TestCaster::refusedPort()));
    parts.getTable->click();
    QMessageBox* box = nullptr;
    // The condition also stores the box it finds, for use after the wait.
    if (!QTest::qWaitFor([&] { return (box = visibleMessageBox()) != nullptr; }, 15000)) {
      std::fputs("no warning after a refused connection\n", stderr);
      // Without a box there is nothing to grab or close, so this failure ends the run at once,
      // unlike the others.
      return 1;
    }
    QTest::qWait(200);
    ok &= save(box, outDir + QStringLiteral("/tabledlg-warning.png"));
    // The warning is closed first and the event loop runs briefly, so that the last picture shows
    // the dialog as it stands after the failure.
    box->close();
    QTest::qWait(100);
    ok &= save(&dialog, outDir + QStringLiteral("/tabledlg-failed.png"));
  }
  return ok ? 0 : 1;
}
