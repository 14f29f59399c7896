#ifndef ZEQ_TEST_RINEXTESTENV_H
#define ZEQ_TEST_RINEXTESTENV_H

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include "core/t_obs.h"

class zeqRinex;

#include "support/ZeqTestMain.h"

namespace rinextest {

// Removes every key of the settings store.
void clearSettings();
void setSetting(const QString& key, const QVariant& value);

struct ObsSpec {
  char sys = 'G';
  int num = 1;
  int week = 1500;
  double sow = 0;
  double C1 = 0, C2 = 0, P1 = 0, P2 = 0, L1 = 0, L2 = 0, S1 = 0, S2 = 0;
  int slip1 = -1, slip2 = -1, lock1 = -1, lock2 = -1;
  int snr1 = 0, snr2 = 0;
};
t_obs makeObs(const ObsSpec& s);
// A simple observation with values derived from satellite and time.
t_obs simpleObs(char sys, int num, int week, double sow);

// Feeds one observation as the stream thread does (buffer, then write with
// the rounded second), as a pass of its own.
void feed(zeqRinex& writer, const t_obs& obs, int sampling = 0);

// Writes a script that appends its first argument as a line to logFile.
QString makeRecordingScript(const QString& dir, const QString& logFile);
// Waits (bounded) until the file holds at least n lines; returns its lines.
QStringList waitForLines(const QString& file, int n, int maxWaitMs = 10000);

QByteArray readFile(const QString& path);

}  // namespace rinextest

#endif
