// Against a real NTRIP caster: RTKLIB's str2str on 127.0.0.1 serving a paced
// RTCM 3 recording under an account. The dialog shows its source table; the
// entry made for the picked stream, handed to the caster object as the
// stream list, brings the stream's bytes in.
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QtTest>
#include <memory>

#include "SourceTableView.h"
#include "app/zeqCaster.h"
#include "stream/zeqGetThread.h"
#include "gui/zeqTableDlg.h"
#include "support/Str2strCaster.h"
#include "support/ZeqTestMain.h"
#include "support/Peers.h"

namespace {
const char* recordingPath = ZEQ_DATA_DIR "/rtcm3/gras-2011-03-01.rtcm3";
}

class TestTableDlgStr2str : public QObject {
  Q_OBJECT
  // str2str writes "STR;GRAS0;GRAS0;" and then these fields as the stream record.
  Str2strCaster str2str{QStringLiteral("GRAS0"),
                        QStringLiteral("RTCM 3;1004(1),1019(60);2;GPS;ZEQNET;AUT;47.07;15.49;0;0;rx;"
                                       "none;B;N;2400;test")};
  quint16 casterPort = 0;

 private slots:
  void initTestCase() {
    ZEQ_NEED(!Str2strCaster::program().isEmpty(), "str2str (Debian package rtklib)");
    ZEQ_NEED(QFile::exists(QString::fromLatin1(recordingPath)), recordingPath);
    const Str2strCaster::Feed feed = Str2strCaster::recording(QString::fromLatin1(recordingPath));
    QString why;
    QVERIFY2(str2str.start(feed, &why), qPrintable(why));
    QVERIFY(str2str.source().waitForConnections(1, 5000));
    casterPort = str2str.port();
  }

  void tableThenStream() {
    zeqTableDlg dialog(nullptr);
    QStringList entries;
    connect(&dialog, &zeqTableDlg::newMountPoints, this, [&](QStringList* list) {
      entries = *list;
      delete list;
    });
    dialog.show();
    QTableView* table = sourcetable::view(&dialog);
    auto* getTable = dialog.findChild<QPushButton*>(QStringLiteral("buttonGetTable"));
    dialog.findChild<QComboBox*>(QStringLiteral("casterHostBox"))->setEditText(QStringLiteral("127.0.0.1"));
    dialog.findChild<QLineEdit*>(QStringLiteral("casterPortEdit"))->setText(QString::number(casterPort));
    getTable->click();
    QTRY_COMPARE_WITH_TIMEOUT(sourcetable::rows(table), 1, 15000);
    QVERIFY(!getTable->isEnabled());  // a whole table
    QCOMPARE(sourcetable::columns(table), 18);
    QCOMPARE(sourcetable::cell(table, 0, 0), QStringLiteral("GRAS0"));
    QCOMPARE(sourcetable::cell(table, 0, 2), QStringLiteral("RTCM 3"));
    QCOMPARE(sourcetable::cell(table, 0, 8), QStringLiteral("47.07"));
    QCOMPARE(sourcetable::cell(table, 0, 10), QStringLiteral("no"));

    dialog.findChild<QLineEdit*>(QStringLiteral("casterUserEdit"))->setText(QStringLiteral("ntripuser"));
    dialog.findChild<QLineEdit*>(QStringLiteral("casterPasswordEdit"))->setText(QStringLiteral("secret"));
    table->selectRow(0);
    dialog.findChild<QPushButton*>(QStringLiteral("buttonOK"))->click();
    QCOMPARE(entries, QStringList{QStringLiteral("//ntripuser:secret@127.0.0.1:%1/GRAS0 RTCM_3 47.07 15.49 no")
                                      .arg(casterPort)});

    // The stream list as the window stores it, read by the caster object.
    QSettings().setValue(QStringLiteral("mountPoints"), entries);
    // Declared first: the caster hands over what its streams sent last while
    // it goes.
    double bytes = 0;
    QList<zeqGetThread*> threads;
    zeqCaster caster(QString(), 0);
    connect(&caster, &zeqCaster::mountPointsRead, this, [&](QList<zeqGetThread*> list) {
      threads = list;
      for (zeqGetThread* thread : list) {
        connect(thread, &zeqGetThread::newBytes, this, [&](QByteArray, double n) { bytes += n; });
      }
    });
    caster.slotReadMountPoints();
    QCOMPARE(threads.size(), 1);
    QCOMPARE(threads.at(0)->staID(), QByteArray("GRAS0"));
    QTRY_VERIFY_WITH_TIMEOUT(bytes > 4000, 15000);
  }
};

ZEQ_TEST_MAIN(TestTableDlgStr2str)
#include "test_tableDlgStr2str.moc"
