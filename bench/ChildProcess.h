#ifndef ZEQ_BENCH_CHILDPROCESS_H
#define ZEQ_BENCH_CHILDPROCESS_H

// A program run as a child of the benchmark, with its own HOME and its output
// in a file, and what /proc tells about it while it runs.

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace bench {

inline double nowSeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Open files for a thousand sockets and a thousand RINEX files, inherited by
// every child started afterwards.
inline void raiseOpenFileLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}

// A "Name: value" line of /proc/PID/status as a number (VmRSS, Threads ...).
inline long processStatus(pid_t pid, const char* name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  const std::string prefix = std::string(name) + ":";
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(prefix, 0) == 0) return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
  }
  return -1;
}

class ChildProcess {
 public:
  ChildProcess() = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess() { stop(SIGKILL, 2.0); }

  // Starts program with args; home (if not empty) replaces HOME, the window
  // system variables are removed; standard output and error go to outPath.
  bool start(const std::string& program, const std::vector<std::string>& args,
             const std::string& home, const std::string& outPath) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string entry(*e);
      if (!home.empty() && entry.rfind("HOME=", 0) == 0) continue;
      if (entry.rfind("XDG_CONFIG_HOME=", 0) == 0 || entry.rfind("DISPLAY=", 0) == 0 ||
          entry.rfind("QT_QPA_PLATFORM=", 0) == 0)
        continue;
      env.push_back(entry);
    }
    if (!home.empty()) env.push_back("HOME=" + home);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argStore{program};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
      pid_ = -1;
      return false;
    }
    startedAt_ = nowSeconds();
    return true;
  }

  pid_t pid() const { return pid_; }
  bool running() { return pid_ > 0 && !reap(false); }

  // Waits up to timeoutS for the end; true when it ended (exitCode() valid).
  bool waitForEnd(double timeoutS) {
    const double end = nowSeconds() + timeoutS;
    while (pid_ > 0) {
      if (reap(false)) return true;
      if (nowSeconds() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return ended_;
  }

  // Sends sig, waits up to timeoutS, then kills what is left.
  void stop(int sig, double timeoutS) {
    if (pid_ <= 0) return;
    kill(pid_, sig);
    if (!waitForEnd(timeoutS) && pid_ > 0) {
      kill(pid_, SIGKILL);
      reap(true);
    }
  }

  int exitCode() const { return exitCode_; }
  double wallSeconds() const { return endedAt_ - startedAt_; }
  // User plus system time of the ended child, seconds.
  double cpuSeconds() const { return cpu_; }
  // Peak resident memory of the program itself (VmHWM), KiB, as last seen
  // while it ran. Not wait4's ru_maxrss: the spawned child shares this
  // process's memory until its exec, so that figure is at least ours.
  long maxRssKiB() const { return peakRss_; }

 private:
  bool reap(bool block) {
    if (pid_ <= 0) return ended_;
    // A high-water mark: the last reading before the end is the peak, bar
    // what the last few milliseconds add. Gone once the child has ended.
    peakRss_ = std::max(peakRss_, processStatus(pid_, "VmHWM"));
    int status = 0;
    rusage usage{};
    const pid_t r = wait4(pid_, &status, block ? 0 : WNOHANG, &usage);
    if (r != pid_) return false;
    endedAt_ = nowSeconds();
    exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    cpu_ = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec * 1e-6 + usage.ru_stime.tv_sec +
           usage.ru_stime.tv_usec * 1e-6;
    pid_ = -1;
    ended_ = true;
    return true;
  }

  pid_t pid_ = -1;
  bool ended_ = false;
  int exitCode_ = -1;
  double startedAt_ = 0;
  double endedAt_ = 0;
  double cpu_ = 0;
  long peakRss_ = 0;
};

// The program under measurement: ZEQ_BENCH_PROGRAM, when set, replaces the
// one built with the benchmark (to compare two builds in the same run).
inline std::string zeqProgram(const char* built) {
  const char* other = std::getenv("ZEQ_BENCH_PROGRAM");
  return other && *other ? std::string(other) : std::string(built);
}

// utime + stime of a running process, seconds; negative when unreadable.
inline double processCpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  // Fields after the name start with the state (field 3); utime is 14.
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::strtoull(field.c_str(), nullptr, 10);
    if (i == 15) stime = std::strtoull(field.c_str(), nullptr, 10);
  }
  return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

// Descriptors a running process holds; negative when unreadable.
inline long openDescriptors(pid_t pid) {
  DIR* dir = opendir(("/proc/" + std::to_string(pid) + "/fd").c_str());
  if (!dir) return -1;
  long n = 0;
  while (const dirent* entry = readdir(dir)) n += entry->d_name[0] != '.';
  closedir(dir);
  return n;
}

}  // namespace bench

#endif
