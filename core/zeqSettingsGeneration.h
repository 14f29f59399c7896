#ifndef ZEQ_SETTINGSGENERATION_H
#define ZEQ_SETTINGSGENERATION_H

// Settings that are used per record are read once and kept; they are read
// again when the options may have changed (saved, or re-read by the
// caster), which advances this number. Any thread may compare it.
class zeqSettingsGeneration {
 public:
  static int current();
  static void advance();
};

#endif
