/*
 * Splits an interval or rate text into a number and a unit with one pattern, and converts
 * intervals to whole seconds. A text that does not match leaves value 0 and unit None.
 */
#include "core/zeqIntervalText.h"

#include <QRegularExpression>
#include <cmath>

#include "core/gnssConstants.h"

zeqIntervalText zeqIntervalText::parse(const QString& text) {
  // The blank may be missing and a sign is accepted, so callers must check the range themselves.
  static const QRegularExpression pattern(
      QStringLiteral("^\\s*([-+]?[0-9]*\\.?[0-9]+)\\s*(min|hours?|days?|Hz)\\s*$"));
  zeqIntervalText t;
  const QRegularExpressionMatch m = pattern.match(text);
  if (!m.hasMatch()) return t;
  bool ok = false;
  const double v = m.captured(1).toDouble(&ok);
  if (!ok || !std::isfinite(v)) return t;
  const QString unit = m.captured(2);
  t.value = v;
  if (unit == QLatin1String("min")) {
    t.unit = Minutes;
  } else if (unit.startsWith(QLatin1String("hour"))) {
    t.unit = Hours;
  } else if (unit.startsWith(QLatin1String("day"))) {
    t.unit = Days;
  } else {
    t.unit = Hertz;
  }
  return t;
}

// Fractions round to the nearest second: "0.5 min" gives 30.
qint64 zeqIntervalText::seconds() const {
  switch (unit) {
    case Minutes: return std::llround(value * 60);
    case Hours: return std::llround(value * kSecondsPerHour);
    case Days: return std::llround(value * kSecondsPerDay);
    default: return 0;
  }
}
