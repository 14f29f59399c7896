// The caster password of the Add Mountpoints dialog lives for the program
// run only: taken over once from an older store, then never written there.
#include <QFile>
#include <QLineEdit>
#include <QSettings>
#include <QtTest>

#include "gui/zeqTableDlg.h"
#include "support/ZeqTestMain.h"

namespace {
QString shownPassword() {
  zeqTableDlg dialog(nullptr);
  auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("casterPasswordEdit"));
  return edit ? edit->text() : QStringLiteral("<no field>");
}

QByteArray storeText() {
  QSettings().sync();
  QFile file(QSettings().fileName());
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
}  // namespace

class TestTableDlgPassword : public QObject {
  Q_OBJECT
 private slots:
  // One sequence: the password held by the process is the state under test.
  void heldForTheRunOnly() {
    QSettings settings;
    settings.setValue(QStringLiteral("casterPassword"), QStringLiteral("fromOldStore"));
    QCOMPARE(shownPassword(), QStringLiteral("fromOldStore"));

    {
      zeqTableDlg dialog(nullptr);
      auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("casterPasswordEdit"));
      QCOMPARE(edit->echoMode(), QLineEdit::Password);
      edit->setText(QStringLiteral("s3cr:t@new"));
      dialog.accept();
    }
    QVERIFY(!settings.contains(QStringLiteral("casterPassword")));
    const QByteArray text = storeText();
    QVERIFY(text.contains("casterHost"));  // the store was written
    QVERIFY(!text.contains("s3cr"));
    QVERIFY(!text.contains("fromOldStore"));
    QCOMPARE(shownPassword(), QStringLiteral("s3cr:t@new"));

    // Cancel keeps what is held; a key written again by someone else does
    // not win over it and goes at the next OK.
    {
      zeqTableDlg dialog(nullptr);
      dialog.findChild<QLineEdit*>(QStringLiteral("casterPasswordEdit"))->setText(QStringLiteral("typed"));
      dialog.reject();
    }
    settings.setValue(QStringLiteral("casterPassword"), QStringLiteral("stale"));
    QCOMPARE(shownPassword(), QStringLiteral("s3cr:t@new"));
    {
      zeqTableDlg dialog(nullptr);
      dialog.accept();
    }
    QVERIFY(!settings.contains(QStringLiteral("casterPassword")));
    QVERIFY(!storeText().contains("s3cr"));
  }
};

ZEQ_TEST_MAIN(TestTableDlgPassword)
#include "test_tableDlgPassword.moc"
