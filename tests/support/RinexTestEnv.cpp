/*
 * Builds observations, feeds them to a RINEX writer and collects what comes out. simpleObs derives
 * values into an ObsSpec and makeObs copies that into a t_obs, which feed hands to the writer. A
 * script from makeRecordingScript appends lines to a log, and waitForLines polls such a log
 * through readFile.
 */
#include "support/RinexTestEnv.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <cmath>

#include "app/zeqApp.h"
#include "files/zeqRinex.h"

namespace rinextest {

void clearSettings() {
  QSettings s;
  s.clear();
  s.sync();
}

void setSetting(const QString& key, const QVariant& value) {
  QSettings s;
  s.setValue(key, value);
  s.sync();
}

t_obs makeObs(const ObsSpec& s) {
  t_obs o;
  t_obsInternal& d = o.obsData;
  d.satSys = s.sys;
  d.satNum = s.num;
  d.GPSWeek = s.week;
  d.GPSWeeks = s.sow;
  d.C1 = s.C1;
  d.C2 = s.C2;
  d.P1 = s.P1;
  d.P2 = s.P2;
  d.L1 = s.L1;
  d.L2 = s.L2;
  d.S1 = s.S1;
  d.S2 = s.S2;
  d.slip_cnt_L1 = s.slip1;
  d.slip_cnt_L2 = s.slip2;
  d.lock_timei_L1 = s.lock1;
  d.lock_timei_L2 = s.lock2;
  d.SNR1 = s.snr1;
  d.SNR2 = s.snr2;
  return o;
}

t_obs simpleObs(char sys, int num, int week, double sow) {
  ObsSpec s;
  s.sys = sys;
  s.num = num;
  s.week = week;
  s.sow = sow;
  // Depends on satellite and time: satellite 5 at 1234.5 s gives 20000000 + 5000 + 234.5 =
  // 20005234.5. The time part repeats after 1000 s.
  const double base = 20000000.0 + num * 1000.0 + std::fmod(sow, 1000.0);
  s.C1 = base;
  s.P2 = sys == 'S' ? 0.0 : base + 3.5;
  s.L1 = base * 5.25;
  s.L2 = sys == 'S' ? 0.0 : base * 4.09;
  s.S1 = 45.0;
  s.snr1 = 7;
  s.snr2 = sys == 'S' ? 0 : 6;
  return makeObs(s);
}

void feed(zeqRinex& writer, const t_obs& obs, int sampling) {
  // Halves round up. 604799.6 becomes 604800, which the sum below turns into second 0 of the next
  // week. An observation off the sampling grid is not buffered, but the write and the end of the
  // pass still happen.
  const int s = static_cast<int>(std::floor(obs.obsData.GPSWeeks + 0.5));
  if (sampling == 0 || s % sampling == 0) writer.bufferObservation(obs);
  writer.writeBufferedEpoch(static_cast<long>(obs.obsData.GPSWeek) * 604800 + s);
  writer.endOfPass();
}

QString makeRecordingScript(const QString& dir, const QString& logFile) {
  const QString path = QDir(dir).filePath(QStringLiteral("record-closed.sh"));
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return QString();
  f.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + logFile.toLocal8Bit() + "'\n");
  f.close();
  f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  return path;
}

QStringList waitForLines(const QString& file, int n, int maxWaitMs) {
  QStringList lines;
  // On timeout the lines found so far are returned, so the caller has to check the count.
  for (int waited = 0; waited <= maxWaitMs; waited += 50) {
    lines = QString::fromLocal8Bit(readFile(file)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (lines.size() >= n) break;
    QThread::msleep(50);
  }
  return lines;
}

QByteArray readFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return QByteArray();
  return f.readAll();
}

}  // namespace rinextest
