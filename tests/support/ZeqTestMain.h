#ifndef ZEQ_TESTS_ZEQTESTMAIN_H
#define ZEQ_TESTS_ZEQTESTMAIN_H

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "app/zeqApp.h"
#include "app/zeqStartup.h"

// main() for tests that need the application object: settings go to a
// fresh temporary folder, never to the user's store.
#define ZEQ_TEST_MAIN(TestClass)                                                   \
  int main(int argc, char* argv[]) {                                               \
    QTemporaryDir settingsDir;                                                     \
    zeqStartup::setSettingsIdentity();                                             \
    QSettings::setDefaultFormat(QSettings::IniFormat);                             \
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path()); \
    zeqApp app(argc, argv, false);                                                 \
    TestClass test;                                                                \
    return QTest::qExec(&test, argc, argv);                                        \
  }

#endif
