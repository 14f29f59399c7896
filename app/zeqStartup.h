#ifndef ZEQ_STARTUP_H
#define ZEQ_STARTUP_H

#include <QByteArray>
#include <QList>
#include <QString>

// The first steps of main: command line, settings identity and defaults.
class zeqStartup {
 public:
  struct CommandLine {
    bool guiEnabled = true;
    bool offline = false;
    QByteArray fileName;
    QByteArray format;
    QString dateText;
    QString timeText;
  };

  static CommandLine parseCommandLine(int argc, const char* const argv[]);
  // Organisation "OKV", application "OKV_NTRIP_Client".
  static void setSettingsIdentity();
  // Defaults only into a store that holds no key at all; returns whether written.
  static bool writeDefaultsIfEmpty();
  // Keeps at most five entries of casterHostList.
  static void trimCasterHostList();
  // The store holds stream passwords: it is readable by its owner only.
  static void protectSettingsFile();
  // One log line ("invalid value for KEY: TEXT") for each stored number that
  // is not one, and each port outside 1-65535 (empty or 0: off).
  static QList<QByteArray> invalidSettings();
};

#endif
