/*
 * Points the working directory and both scopes of the INI settings at temporary folders before the
 * zeqApp is constructed, so that its start-up already finds them in place, then runs the test.
 */
#include "support/ZeqTestMain.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#include "app/zeqApp.h"
#include "app/zeqStartup.h"

int runWithZeqApp(int argc, char** argv, QObject* test) {
  QTemporaryDir settingsDir;
  QTemporaryDir workDir;
  QDir::setCurrent(workDir.path());
  zeqStartup::setSettingsIdentity();
  QSettings::setDefaultFormat(QSettings::IniFormat);
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
  QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, settingsDir.path());
  zeqApp app(argc, argv, false);
  return QTest::qExec(test, argc, argv);
}
