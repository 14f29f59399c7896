/*
 * Lets a main-window test prepare the settings store, reach the window's parts by object name and
 * read back what they show. The store functions use a default-constructed QSettings, so the
 * application's organization and name must be set first. part() is the lookup behind action(),
 * table() and logText().
 */
#ifndef ZEQ_TESTS_WINDOWTESTSUPPORT_H
#define ZEQ_TESTS_WINDOWTESTSUPPORT_H

// Helpers of the main-window tests: the store, the window's named parts,
// counter texts (and the process's stream threads, from support).
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFontDialog>
#include <QSettings>
#include <QStringList>
#include <QTableWidget>
#include <QTextBrowser>
#include <QVariantMap>
#include <QtTest>

#include "gui/zeqWindow.h"
#include "support/ModalAnswerer.h"
#include "support/StreamThreads.h"

namespace windowtest {

inline void clearStore() {
  QSettings s;
  s.clear();
  s.sync();
}

inline void setStore(const QVariantMap& values) {
  // Adds to the store: keys absent from values keep their old entries unless clearStore() ran
  // before.
  QSettings s;
  for (auto it = values.begin(); it != values.end(); ++it) s.setValue(it.key(), it.value());
  s.sync();
}

inline QStringList storedStreams() {
  return QSettings().value(QStringLiteral("mountPoints")).toStringList();
}

template <typename T>
T* part(const zeqWindow& window, const QString& name) {
  T* found = window.findChild<T*>(name);
  if (!found) qWarning("no %s named %s", T::staticMetaObject.className(), qPrintable(name));
  return found;
}

inline QAction* action(const zeqWindow& window, const char* name) {
  return part<QAction>(window, QLatin1String(name));
}

inline QTableWidget* table(const zeqWindow& window) {
  return part<QTableWidget>(window, QStringLiteral("streamTable"));
}

inline QString logText(const zeqWindow& window) {
  return part<QTextBrowser>(window, QStringLiteral("logPane"))->toPlainText();
}

inline QString cellText(const zeqWindow& window, int row, int column) {
  const QTableWidgetItem* item = table(window)->item(row, column);
  // A QTableWidget has no item for a cell that was never filled; that reads as empty text.
  return item ? item->text() : QString();
}

// File > Select Font, with font chosen in the dialog.
inline void chooseFont(const zeqWindow& window, const QFont& font) {
  // Set up before the trigger, since a modal dialog would hold trigger() until it closes.
  ModalAnswerer answer([&](QDialog* d) {
    auto* dialog = qobject_cast<QFontDialog*>(d);
    QVERIFY(dialog);
    dialog->setCurrentFont(font);
    dialog->accept();
  });
  action(window, "actionSelectFont")->trigger();
  QCOMPARE(answer.count(), 1);
}

// Bytes behind a counter text ("123 byte(s)", "    1 kb", "1.23457 Mb").
inline double counterBytes(const QString& text) {
  // simplified() drops the padding, so "    1 kb" splits into "1" and "kb" and gives 1000. Text
  // without exactly two words gives -1.
  const QStringList parts = text.simplified().split(QLatin1Char(' '));
  if (parts.size() != 2) return -1;
  const double figure = parts[0].toDouble();
  if (parts[1] == QLatin1String("kb")) return figure * 1e3;
  if (parts[1] == QLatin1String("Mb")) return figure * 1e6;
  return figure;
}

}  // namespace windowtest

#endif
