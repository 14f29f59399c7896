#ifndef ZEQ_PORTSERVER_H
#define ZEQ_PORTSERVER_H

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTimer>
#include <functional>

class QSocketNotifier;
class QTcpSocket;

// A TCP server on every IPv4 interface that sends the same bytes to all of
// its clients. Writes never wait: each is pushed to the kernel at once as far
// as it takes it, the rest goes from the event loop. A client whose unsent
// bytes pass the cap (one that does not read, see DropRule) is dropped, as is
// one whose write fails or that disconnects; the others go on. What clients send is
// read and thrown away. When no client can be accepted (the process is out
// of descriptors) the server says so once and tries again shortly after,
// until it accepts again; clients wait in the listen queue meanwhile.
class zeqPortServer : public QObject {
  Q_OBJECT
 public:
  static constexpr qint64 kDefaultMaxPendingBytes = 4 * 1024 * 1024;
  // What closing gives the clients to take what was written, in all.
  static constexpr int kDefaultDrainMs = 1000;
  // Connections the kernel holds for the server before it accepts them: a
  // burst of clients (the kernel may cap it, net.core.somaxconn).
  static constexpr int kListenQueue = 4096;

  // What counts against the cap at a write.
  enum class DropRule {
    // What waits for the client with the new bytes: no write leaves more
    // than the cap waiting.
    WithWrite,
    // What still waits from before the new bytes: one write may be larger
    // than the cap (an epoch of thousands of streams), and a client that
    // took the last one is never dropped for the size of the next.
    BeforeWrite
  };

  explicit zeqPortServer(qint64 maxPendingBytes = kDefaultMaxPendingBytes,
                         QObject* parent = nullptr);
  // Closes gracefully (see close()).
  ~zeqPortServer() override;

  // Where the server's lines go (a failed accept, a dropped client), each
  // beginning with name (e.g. "zeqCaster: sync port").
  void setLogSink(std::function<void(const QByteArray&)> sink, const QByteArray& name);
  // WithWrite unless set.
  void setDropRule(DropRule rule) { dropRule = rule; }

  // Port 0 picks a free port (see serverPort()).
  bool listen(quint16 port);
  bool isListening() const;
  quint16 serverPort() const;

  void broadcast(const QByteArray& data);
  int clientCount() const;

  // Stops listening and closes every client once it has taken what was
  // written to it, waiting at most drainMs in all; a client that takes
  // nothing for a while is not waited for.
  void close(int drainMs = kDefaultDrainMs);

 signals:
  void newClient(QTcpSocket* client);

 private slots:
  void acceptPending();

 private:
  // error: errno of the failed accept.
  void acceptFailed(int error);
  void takeClient(int fd);
  // reason: logged with the client's address; empty for a client that left.
  void drop(QTcpSocket* client, const QByteArray& reason = QByteArray());
  void drain(int drainMs);
  void log(const QByteArray& text) const;

  int listener = -1;
  quint16 listenPort = 0;
  QSocketNotifier* acceptNotifier = nullptr;
  QList<QTcpSocket*> clients;
  const qint64 maxPendingBytes;
  DropRule dropRule = DropRule::WithWrite;
  std::function<void(const QByteArray&)> logSink;
  QByteArray logName;
  // Accepting again after a failed accept.
  QTimer resumeTimer;
  bool acceptFailing = false;
};

#endif
