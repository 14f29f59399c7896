#include "core/zeqDescriptors.h"

#include <cerrno>
#include <climits>
#include <dirent.h>
#include <sys/resource.h>

bool zeqDescriptors::raiseSoftLimit() {
  rlimit lim{};
  if (::getrlimit(RLIMIT_NOFILE, &lim) != 0) return false;
  if (lim.rlim_cur == lim.rlim_max) return true;
  lim.rlim_cur = lim.rlim_max;
  return ::setrlimit(RLIMIT_NOFILE, &lim) == 0;
}

int zeqDescriptors::limit() {
  rlimit lim{};
  if (::getrlimit(RLIMIT_NOFILE, &lim) != 0 || lim.rlim_cur == RLIM_INFINITY ||
      lim.rlim_cur > rlim_t(INT_MAX)) {
    return INT_MAX;
  }
  return int(lim.rlim_cur);
}

int zeqDescriptors::openCount() {
  DIR* dir = ::opendir("/proc/self/fd");
  // Not even one more can be opened: all are in use.
  if (!dir) return errno == EMFILE ? limit() : 0;
  int count = 0;
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] != '.') ++count;
  }
  ::closedir(dir);
  // The directory's own descriptor was listed too.
  return count > 0 ? count - 1 : 0;
}
