/*
 * Formats printf-style text under a C locale that is set for the calling thread alone, then puts
 * that thread's previous locale back.
 */
#include "core/cFormat.h"

#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <locale.h>

namespace {
locale_t cLocale() {
  static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return loc;
}
}  // namespace

QByteArray cFormat(const char* format, ...) {
  const locale_t previous = uselocale(cLocale());
  char small[256];
  va_list args;
  va_start(args, format);
  const int needed = std::vsnprintf(small, sizeof(small), format, args);
  va_end(args);
  QByteArray result;
  if (needed < 0) {
    // unreachable for valid formats
  } else if (needed < static_cast<int>(sizeof(small))) {
    result = QByteArray(small, needed);
  } else {
    // The terminating zero needs a byte too: a text of 300 characters takes 301, and the last
    // resize drops it again. The arguments are restarted because the first pass consumed them.
    result.resize(needed + 1);
    va_start(args, format);
    std::vsnprintf(result.data(), needed + 1, format, args);
    va_end(args);
    result.resize(needed);
  }
  uselocale(previous);
  return result;
}
