#ifndef ZEQ_APP_H
#define ZEQ_APP_H

#include <QApplication>
#include <QByteArray>
#include <QDateTime>
#include <QMutex>
#include <QString>
#include <memory>

#include "app/zeqCorrectionBuffer.h"
#include "core/glonassephemeris.h"
#include "core/gpsephemeris.h"
#include "core/zeqSettings.h"

class zeqGetThread;
class zeqNavWriter;
class zeqOutputFile;
class zeqPortServer;

// The application object: event loop, log, offline clock, header texts and
// the fan-out of ephemeris and correction lines to files and ports.
class zeqApp : public QApplication {
  Q_OBJECT
 public:
  zeqApp(int& argc, char* argv[], bool guiEnabled);
  ~zeqApp() override;

  static zeqApp* instance();

  // Offline mode: the fixed current time (GPS) of the whole run.
  void setOfflineClock(const QDateTime& gpsDateTime);

  // Appends one time-stamped line to the log file (if any), control bytes
  // escaped; no lock, no signal.
  void writeLogLine(const QByteArray& msg);

  // The stream's log lines, ephemeris and correction lines reach this
  // object (queued: the stream emits them in its thread), and every GPS
  // ephemeris received goes into the stream's store.
  void connectStream(zeqGetThread* thread);

  void openEphemerisPort(int port);
  void openCorrectionPort(int port);

  // The end of every run (Ctrl-C, SIGTERM or SIGHUP, end of offline data,
  // the window's close): stops the application's caster, writes the buffered corrections,
  // closes the ephemeris and correction ports and ends the event loop with
  // the exit status of code. Only the first call acts.
  void endRun(int code);
  // The exit status of a run that ends with code: 2 instead of 0 when output
  // was lost.
  static int exitStatus(int code);
  bool runEnding() const { return ending; }

  // The options as last read from the settings store: read at the first
  // call (the start of a run), then again at each rereadSettings. What the
  // run makes (caster, streams, files) gets this record handed down.
  static std::shared_ptr<const zeqSettings> settings();
  // The options may have changed (saved in the window, or re-read by the
  // caster): they are read again, for the next record here; the caster
  // hands them to its streams.
  static void rereadSettings();

  const QString programName;
  QString userName;          // exactly 20 characters
  QString programNameField;  // exactly 20 characters
  // The caster of no-window and offline mode. Deleting a caster stops it
  // (streams stopped, what they sent delivered, buffered epochs written,
  // files and ports closed); its owner takes the pointer out first, so that
  // nothing reached during the stop can delete it again.
  QObject* caster = nullptr;

 signals:
  void newMessage(QByteArray msg);
  void newEphGPS(gpsephemeris gpseph);
  void newEphGlonass(glonassephemeris glonasseph);

 public slots:
  void slotMessage(QByteArray msg);
  void slotNewGPSEph(gpsephemeris gpseph);
  void slotNewGlonassEph(glonassephemeris glonasseph);
  void slotNewCorrLine(QString line, QString staID, long coTime);
  void slotQuit();

 private:
  // The navigation writer, made at the first record with the directory and
  // version of that moment, on the file of the current period.
  void prepareNavigationFiles(const zeqSettings& settings);
  // slotMessage's route without its lock (held by the caller or not needed).
  void logUnlocked(const QByteArray& msg);
  // name begins the server's own log lines.
  std::unique_ptr<zeqPortServer> openPortServer(int port, const char* name, const char* failure);

  void closePorts();

  bool ending = false;
  QMutex dataMutex;
  QMutex messageMutex;
  std::unique_ptr<zeqOutputFile> logFile;
  bool logOpenTried = false;

  std::unique_ptr<zeqNavWriter> navWriter;
  int ephPort = 0;
  std::unique_ptr<zeqPortServer> ephServer;
  int correctionPort = 0;
  // Its existence means the correction port is open: lines are buffered.
  std::unique_ptr<zeqPortServer> correctionServer;
  zeqCorrectionBuffer correctionBuffer;
  bool correctionBoundReported = false;
};

#endif
