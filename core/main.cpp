#include <QSettings>
#include <cstdio>

#include "core/zeqApp.h"
#include "core/zeqStartup.h"

int main(int argc, char* argv[]) {
  const zeqStartup::CommandLine cl = zeqStartup::parseCommandLine(argc, argv);

  zeqStartup::setSettingsIdentity();
  zeqStartup::protectSettingsFile();
  zeqStartup::writeDefaultsIfEmpty();
  zeqStartup::trimCasterHostList();
  QSettings().sync();
  zeqStartup::protectSettingsFile();

  zeqApp app(argc, argv, cl.guiEnabled);
  app.correctionWaitTime = zeqStartup::correctionWaitTime();

  if (cl.guiEnabled) {
    std::fputs("zeq: the window is not available in this build; use -nw or the offline options\n",
               stderr);
    return 1;
  }
  app.slotMessage("============ Start ZEQ ============");
  return 0;
}
