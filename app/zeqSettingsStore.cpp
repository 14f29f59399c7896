/*
 * Copies the stored options into a fresh settings record and hands it out as const, so a reader
 * keeps one consistent set while later reads build their own. The default QSettings finds its
 * store by the application's organization and name, so these must be set before the first read.
 */
#include "app/zeqSettingsStore.h"

#include <QSettings>

std::shared_ptr<const zeqSettings> zeqSettingsStore::read() {
  const QSettings store;
  auto text = [&store](const char* key) { return store.value(QLatin1String(key)).toString(); };
  // A missing or non-numeric value becomes 0.
  auto number = [&store](const char* key) { return store.value(QLatin1String(key)).toInt(); };
  auto s = std::make_shared<zeqSettings>();
  s->proxy.host = text("proxyHost");
  s->proxy.port = number("proxyPort");

  s->rnxPath = text("rnxPath");
  s->rnxIntr = text("rnxIntr");
  s->rnxSkel = text("rnxSkel");
  s->rnxScript = text("rnxScript");
  // Only a stored 2 selects version 3; any other value, or none, gives version 2.
  s->rinexVersion = number("rnxV3") == 2 ? 3 : 2;
  s->rnxSampl = number("rnxSampl");
  s->appendFiles = number("rnxAppend") == 2;

  s->ephPath = text("ephPath");
  s->ephIntr = text("ephIntr");
  s->ephVersion = number("ephV3") == 2 ? 3 : 2;
  s->outEphPort = number("outEphPort");

  s->corrPath = text("corrPath");
  s->corrIntr = text("corrIntr");
  s->corrPort = number("corrPort");
  s->corrTime = number("corrTime");

  s->outFile = text("outFile");
  s->outPort = number("outPort");
  s->outUPort = number("outUPort");
  // The port counts as named by its text, so a stored "0" is enough although its number equals
  // that of a missing port.
  s->epochOutputsNamed = !s->outFile.isEmpty() || !text("outPort").isEmpty();
  s->waitTime = number("waitTime");
  s->binSampl = number("binSampl");

  s->obsRate = text("obsRate");
  s->adviseFail = number("adviseFail");
  s->adviseReco = number("adviseReco");
  s->makePause = number("makePause") == 2;
  s->adviseScript = text("adviseScript");
  s->perfIntr = text("perfIntr");
  s->messTypes = text("messTypes");

  s->logFile = text("logFile");
  s->onTheFlyInterval = text("onTheFlyInterval");

  s->streams = zeqStreamList(store.value(QStringLiteral("mountPoints")).toStringList());
  return s;
}
