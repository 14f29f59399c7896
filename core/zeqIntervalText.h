#ifndef ZEQ_INTERVALTEXT_H
#define ZEQ_INTERVALTEXT_H

#include <QString>

// The interval and rate texts of the settings, as the window's choice boxes
// write them: a number, a blank and a unit ("15 min", "1 hour", "6 hours",
// "1 day", "0.5 Hz"). Units are case-sensitive. Each reader keeps its own
// rule for what it accepts; this is the one place that reads the texts.
struct zeqIntervalText {
  enum Unit { None, Minutes, Hours, Days, Hertz };

  static zeqIntervalText parse(const QString& text);

  bool is(double v, Unit u) const { return unit == u && value == v; }
  // Seconds of an interval (0 for a rate or no text).
  qint64 seconds() const;

  double value = 0;
  Unit unit = None;
};

#endif
