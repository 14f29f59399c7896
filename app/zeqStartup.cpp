/*
 * Holds the steps that come before the program's work: reading the command line and preparing the
 * settings store. The settings identity has to be set first, because the other settings functions
 * open a default QSettings, which locates its store by that identity. Checking the values only
 * reports problems as text lines and changes nothing in the store.
 */
#include "app/zeqStartup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>

// Arguments that match no option are ignored, and a repeated option takes its last value.
zeqStartup::CommandLine zeqStartup::parseCommandLine(int argc, const char* const argv[]) {
  CommandLine cl;
  for (int i = 1; i < argc; ++i) {
    if (QByteArray(argv[i]) == "-nw") cl.guiEnabled = false;
  }
  for (int i = 1; i < argc; ++i) {
    const QByteArray arg(argv[i]);
    const bool hasNext = i + 1 < argc;
    if (arg == "-file" || arg == "--file") {
      // The option switches to offline mode without a window even when it is the last argument and
      // has no value.
      if (hasNext) cl.fileName = argv[i + 1];
      cl.offline = true;
      cl.guiEnabled = false;
    } else if (arg == "-format" || arg == "--format") {
      if (hasNext) cl.format = argv[i + 1];
      cl.offline = true;
      cl.guiEnabled = false;
    } else if (arg == "-date" || arg == "--date") {
      // Date and time are kept as text and, unlike file and format, leave the mode unchanged.
      if (hasNext) cl.dateText = QString::fromLocal8Bit(argv[i + 1]);
    } else if (arg == "-time" || arg == "--time") {
      if (hasNext) cl.timeText = QString::fromLocal8Bit(argv[i + 1]);
    }
  }
  return cl;
}

void zeqStartup::setSettingsIdentity() {
  QCoreApplication::setOrganizationName(QStringLiteral("OKV"));
  QCoreApplication::setOrganizationDomain(QStringLiteral("zeq.invalid"));
  QCoreApplication::setApplicationName(QStringLiteral("OKV_NTRIP_Client"));
}

// A single existing key is enough to skip all defaults, so a store that is only partly filled is
// not completed here. Returns true only when the defaults were written.
bool zeqStartup::writeDefaultsIfEmpty() {
  QSettings settings;
  if (!settings.allKeys().isEmpty()) return false;
  settings.setValue(QStringLiteral("casterHost"), QStringLiteral("www.euref-ip.net"));
  settings.setValue(QStringLiteral("casterHostList"), QStringList());
  settings.setValue(QStringLiteral("casterPort"), 2101);
  settings.setValue(QStringLiteral("rnxIntr"), QStringLiteral("15 min"));
  settings.setValue(QStringLiteral("ephIntr"), QStringLiteral("1 day"));
  settings.setValue(QStringLiteral("corrIntr"), QStringLiteral("1 day"));
  settings.setValue(QStringLiteral("rnxSkel"), QStringLiteral("SKL"));
  settings.setValue(QStringLiteral("waitTime"), QStringLiteral("5"));
  settings.setValue(QStringLiteral("makePause"), 0);
  settings.setValue(QStringLiteral("obsRate"), QString());
  settings.setValue(QStringLiteral("adviseFail"), QStringLiteral("15"));
  settings.setValue(QStringLiteral("adviseReco"), QStringLiteral("5"));
  settings.setValue(QStringLiteral("perfIntr"), QString());
  settings.setValue(QStringLiteral("corrTime"), QStringLiteral("5"));
  settings.setValue(QStringLiteral("messTypes"), QString());
  return true;
}

void zeqStartup::trimCasterHostList() {
  QSettings settings;
  const QStringList list = settings.value(QStringLiteral("casterHostList")).toStringList();
  // Keeps the first five entries in their order; a list of seven loses its last two, and a shorter
  // one is not rewritten.
  if (list.size() > 5) settings.setValue(QStringLiteral("casterHostList"), list.mid(0, 5));
}

void zeqStartup::protectSettingsFile() {
  const QString path = QSettings().fileName();
  const QFileInfo info(path);
  QDir().mkpath(info.absolutePath());
  QFile file(path);
  // Permissions can only be set on an existing file, so a missing one is created empty first, in
  // the directory made above.
  if (!file.exists() && file.open(QIODevice::WriteOnly)) file.close();
  // Replaces the whole permission set: the owner may read and write, group and others get nothing.
  file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

QList<QByteArray> zeqStartup::invalidSettings() {
  struct Key {
    const char* name;
    bool port;
  };
  // The flag marks keys that must also lie in the port range; the others only have to be whole
  // numbers.
  static const Key keys[] = {
      {"casterPort", true}, {"proxyPort", true},  {"outPort", true},    {"outUPort", true},
      {"outEphPort", true}, {"corrPort", true},   {"waitTime", false},  {"corrTime", false},
      {"binSampl", false},  {"rnxSampl", false},  {"adviseFail", false}, {"adviseReco", false},
      {"rnxAppend", false}, {"makePause", false}, {"rnxV3", false},     {"ephV3", false},
  };
  QSettings settings;
  QList<QByteArray> lines;
  for (const Key& key : keys) {
    const QString text = settings.value(QLatin1String(key.name)).toString().trimmed();
    // An unset or blank value is not an error and gives no line.
    if (text.isEmpty()) continue;
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    // For a port, 65535 passes while 65536 and -1 are reported; waitTime accepts -1 but reports
    // "5s", which does not parse as a number.
    const bool valid = ok && (key.port ? value >= 0 && value <= 65535 : true);
    if (!valid) lines << "invalid value for " + QByteArray(key.name) + ": " + text.toUtf8();
  }
  return lines;
}
