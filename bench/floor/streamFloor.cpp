// The least that many 1 Hz streams cost on this host: one thread per
// stream, each asks the caster for its mountpoint, then does one blocking
// read of its connection and one append of what it read to its own file,
// and nothing else. bench_streams runs it beside zeq and str2str, so the
// kernel's share of a figure can be seen in the same run.
// Usage: stream_floor <port> <streams> <directory>; ends on SIGTERM.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

void stream(int port, int index, const std::string& directory) {
  char mount[16];
  std::snprintf(mount, sizeof mount, "STA%03d", index);
  const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(uint16_t(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    close(s);
    return;
  }
  // u:p, as zeq and str2str send it.
  const std::string request = std::string("GET /") + mount +
                              " HTTP/1.0\r\nUser-Agent: NTRIP floor\r\n"
                              "Authorization: Basic dTpw\r\n\r\n";
  if (send(s, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size())) {
    close(s);
    return;
  }
  const int file = open((directory + "/" + mount + ".rtcm3").c_str(),
                        O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
  if (file < 0) {
    close(s);
    return;
  }
  // The answer's bytes go to the file too: one append per read is the cost.
  std::vector<char> buffer(65536);
  for (;;) {
    const ssize_t n = recv(s, buffer.data(), buffer.size(), 0);
    if (n <= 0 || write(file, buffer.data(), std::size_t(n)) != n) break;
  }
  close(file);
  close(s);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: stream_floor <port> <streams> <directory>\n", stderr);
    return 1;
  }
  const int port = std::atoi(argv[1]);
  const int streams = std::atoi(argv[2]);
  const std::string directory = argv[3];
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  for (int i = 0; i < streams; ++i) {
    try {
      std::thread(stream, port, i, directory).detach();
    } catch (const std::system_error&) {
      std::fprintf(stderr, "stream_floor: only %d threads\n", i);
      break;
    }
  }
  int signalNumber = 0;
  sigwait(&stop, &signalNumber);
  // The threads sit in their reads: the process ends without them.
  _exit(0);
}
