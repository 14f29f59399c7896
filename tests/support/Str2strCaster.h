#ifndef ZEQ_TESTS_STR2STRCASTER_H
#define ZEQ_TESTS_STR2STRCASTER_H

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QUrl>
#include <memory>

#include "support/TestCaster.h"

// Debian's RTKLIB str2str as a real NTRIP caster on 127.0.0.1, with one
// mountpoint and one account. str2str reads files in large blocks, so its
// input is a test source that plays the data in pieces: a client can join
// the stream at any time. str2str answers a client only once its input
// carries data.
class Str2strCaster {
 public:
  // str2str on PATH; empty when it is not installed.
  static QString program();

  // What str2str serves: bytes played over and over, chunkBytes every
  // intervalMs (or once at connection, when repeat is false, as a script of
  // the test source), and the source-table record after "STR;MOUNT;".
  struct Feed {
    QByteArray bytes;
    int chunkBytes = 256;
    int intervalMs = 10;
    TestCaster::Script script;  // used instead of bytes when it has steps
  };

  Str2strCaster(const QString& mountpoint, const QString& strFields,
                const QString& user = QStringLiteral("ntripuser"),
                const QString& password = QStringLiteral("secret"));
  ~Str2strCaster();

  // Starts the source (once) and str2str; false (with str2str's output in
  // why) when it does not listen in time.
  bool start(const Feed& feed, QString* why = nullptr);
  // A recorded file as the feed, played in pieces of 256 bytes.
  static Feed recording(const QString& path, int intervalMs = 10);
  // str2str only; the source keeps its connection count.
  void stop();
  bool restart(QString* why = nullptr);

  quint16 port() const { return casterPort; }
  // "//user:password@127.0.0.1:port/MOUNT" (password may be replaced).
  QUrl streamUrl(const QString& password = QString()) const;
  TestCaster& source() { return *feeder; }

 private:
  QString mountpoint;
  QString strFields;
  QString user;
  QString password;
  quint16 casterPort = 0;
  std::unique_ptr<TestCaster> feeder;
  QProcess str2str;
};

#endif
