#ifndef ZEQ_SETTINGS_H
#define ZEQ_SETTINGS_H

#include <QString>

#include "core/zeqProxy.h"
#include "core/zeqStreamList.h"

// The options as one record, read from the settings store in one place
// (zeqSettingsStore) at start and at each re-read (zeqApp::rereadSettings)
// and handed down: the streams, writers and decoders use the record they
// were given and never read the store. A record does not change once read;
// a re-read makes a new one. Values keep the settings' names; a few are
// read into what they mean.
struct zeqSettings {
  zeqProxy proxy;

  // RINEX observation and raw files.
  QString rnxPath;
  QString rnxIntr;
  QString rnxSkel;
  QString rnxScript;
  int rinexVersion = 2;  // rnxV3 2: 3
  int rnxSampl = 0;
  // rnxAppend 2: files of an earlier run (and the log) are continued, not
  // started anew.
  bool appendFiles = false;

  // Navigation files and the ephemeris port.
  QString ephPath;
  QString ephIntr;
  int ephVersion = 2;  // ephV3 2: 3
  int outEphPort = 0;

  // Correction files and port.
  QString corrPath;
  QString corrIntr;
  int corrPort = 0;
  int corrTime = 0;

  // The caster's outputs.
  QString outFile;
  int outPort = 0;
  int outUPort = 0;
  // outFile or outPort is given (a port of 0 too): old epochs thrown away
  // are logged.
  bool epochOutputsNamed = false;
  int waitTime = 0;
  int binSampl = 0;

  // Each stream's watch, latency report and message-type log.
  QString obsRate;
  int adviseFail = 0;
  int adviseReco = 0;
  bool makePause = false;  // makePause 2
  QString adviseScript;
  QString perfIntr;
  QString messTypes;

  QString logFile;
  QString onTheFlyInterval;

  zeqStreamList streams;
};

#endif
