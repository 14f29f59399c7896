#ifndef ZEQ_TESTS_TESTCASTER_H
#define ZEQ_TESTS_TESTCASTER_H

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <memory>

// A scripted NTRIP caster on 127.0.0.1 (a free port) for tests. It runs its
// own thread and event loop, so the code under test may block the test's
// thread. For each connection it reads the request (the header up to the
// empty line, and a GGA line right after it when one starts there), records
// every byte the client sends, picks the script by the request target (the
// second word of the request line, e.g. "/MOUNT", "/" or an absolute URL) and
// plays it.
class TestCaster {
 public:
  struct Step {
    QByteArray bytes;
    int delayMs = 0;  // before the bytes are sent
  };
  struct Script {
    QList<Step> steps;
    bool closeAtEnd = false;  // otherwise the connection stays open, silent
    bool repeat = false;      // play the steps again and again (closeAtEnd unused)
    // After the steps: these bytes over and over, as fast as the client takes
    // them (never more than one copy waits in the socket).
    QByteArray flood;
  };

  TestCaster();  // listening once constructed
  ~TestCaster();
  TestCaster(const TestCaster&) = delete;
  TestCaster& operator=(const TestCaster&) = delete;

  quint16 port() const;
  static QString host() { return QStringLiteral("127.0.0.1"); }
  // "//user:password@127.0.0.1:port/mountpoint" as the stream list holds it
  // (no account when user and password are empty).
  QUrl streamUrl(const QString& mountpoint, const QString& user = QString(),
                 const QString& password = QString()) const;

  // Script for requests with exactly this target; the default script for
  // every other request (initially: silence).
  void setScript(const QByteArray& target, const Script& script);
  void setDefaultScript(const Script& script);
  // Played as soon as a connection is accepted, before (and instead of) any
  // request script: the caster then acts as a plain data source, e.g. the
  // input of another caster.
  void setConnectScript(const Script& script);

  int connectionCount() const;
  // Bytes written to all clients so far (flood bytes once the kernel took them).
  qint64 bytesSent() const;
  // Waits up to timeoutMs until count connections were accepted.
  bool waitForConnections(int count, int timeoutMs = 5000) const;
  // Bytes received so far on connection `index` (0 = first), after waiting up
  // to timeoutMs for that connection's request to be complete.
  QByteArray request(int index = 0, int timeoutMs = 5000) const;
  // Waits up to timeoutMs until `index`'s bytes contain `part`.
  bool waitForBytes(int index, const QByteArray& part, int timeoutMs = 5000) const;
  // Waits up to timeoutMs until the client has closed connection `index`.
  bool waitForClosed(int index, int timeoutMs = 5000) const;

  // Ready-made scripts.
  // "ICY 200 OK\r\n" then data.
  static Script icy(const QByteArray& data = QByteArray(), bool closeAtEnd = false);
  // "HTTP/1.0 200 OK", header lines, an empty line, then "ICY 200 OK\r\n" and data.
  static Script httpHeaderThenIcy(const QByteArray& data = QByteArray());
  // "HTTP/1.0 401 Unauthorized" with its header, then close.
  static Script unauthorized();
  // "SOURCETABLE 200 OK" with a short header, the records (each line ending
  // in CR LF) and "ENDSOURCETABLE\r\n", then close.
  static Script sourceTable(const QByteArray& records);
  // Nothing at all; the connection stays open.
  static Script silence();
  // bytes one at a time, intervalMs apart, no line end; stays open.
  static Script trickle(const QByteArray& bytes, int intervalMs);
  // bytes as they are, at once.
  static Script raw(const QByteArray& bytes, bool closeAtEnd);
  // bytes in pieces of chunkBytes, intervalMs apart, over and over.
  static Script paced(const QByteArray& bytes, int chunkBytes, int intervalMs);

  // A port on 127.0.0.1 where nothing listens (connections are refused).
  static quint16 refusedPort();

  class Worker;

 private:
  std::unique_ptr<Worker> worker;
};

#endif
