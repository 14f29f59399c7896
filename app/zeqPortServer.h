#ifndef ZEQ_PORTSERVER_H
#define ZEQ_PORTSERVER_H

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTcpServer>

class QTcpSocket;

// A TCP server on every IPv4 interface that sends the same bytes to all of
// its clients. Writes never wait: each is pushed to the kernel at once as far
// as it takes it, the rest goes from the event loop. A client whose unsent
// bytes pass the cap (one that does not read) is dropped, as is one whose
// write fails or that disconnects; the others go on. What clients send is
// read and thrown away.
class zeqPortServer : public QObject {
  Q_OBJECT
 public:
  static constexpr qint64 kDefaultMaxPendingBytes = 4 * 1024 * 1024;
  // What closing gives the clients to take what was written, in all.
  static constexpr int kDefaultDrainMs = 1000;

  explicit zeqPortServer(qint64 maxPendingBytes = kDefaultMaxPendingBytes,
                         QObject* parent = nullptr);
  // Closes gracefully (see close()).
  ~zeqPortServer() override;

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
  void drop(QTcpSocket* client);
  void drain(int drainMs);

  QTcpServer server;
  QList<QTcpSocket*> clients;
  const qint64 maxPendingBytes;
};

#endif
