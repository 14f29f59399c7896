#ifndef ZEQ_SETTINGSSTORE_H
#define ZEQ_SETTINGSSTORE_H

#include <memory>

#include "core/zeqSettings.h"

// Reads the settings store into one record: the one place where the
// program's work reads its options (the window edits them, start-up writes
// defaults and names invalid values).
class zeqSettingsStore {
 public:
  static std::shared_ptr<const zeqSettings> read();
};

#endif
