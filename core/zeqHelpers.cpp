/*
 * Turns settings and peer texts into forms that file names, header fields and log lines can hold,
 * and divides time into file periods. The functions share no state and need no order of calls;
 * expandEnvironmentVariable does the work behind userNameField and expandedDirectory.
 * intervalSuffix reads its text through zeqIntervalText and takes the period's end from the
 * current slot, the next hour or the next midnight.
 */
#include "core/zeqHelpers.h"

#include <QDir>
#include <QRegularExpression>
#include <cmath>

#include "core/zeqIntervalText.h"

QString expandEnvironmentVariable(QString& text) {
  static const QRegularExpression pattern(QStringLiteral("(\\$\\{.+\\})"),
                                          QRegularExpression::DotMatchesEverythingOption);
  const QRegularExpressionMatch match = pattern.match(text);
  if (!match.hasMatch()) return QString();
  const QString matched = match.captured(1);
  // In "${HOME}/out" the match is "${HOME}", 7 characters, and the 4 from index 2 give HOME.
  const QString name = matched.mid(2, matched.length() - 3);
  const QByteArray key = name.toLatin1();
  const QString value = QString::fromLatin1(qgetenv(key.constData()));
  text.replace(matched, value);
  // qgetenv gives empty bytes both for an unset variable and for one set to nothing; this test
  // tells them apart.
  return qEnvironmentVariableIsSet(key.constData()) ? QString() : name;
}

QByteArray unsetVariableMessage(const QString& name) {
  return "environment variable " + name.toLocal8Bit() + " is not set";
}

QString safeFileName(const QString& name) {
  QString out;
  out.reserve(name.size());
  for (const QChar c : name) {
    const bool bad = c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 ||
                     c.unicode() == 0x7f;
    out.append(bad ? QLatin1Char('_') : c);
  }
  // Runs after the separators are replaced: "../a" is ".._a" by now and becomes "___a".
  for (int i = 0; i < out.size() && out[i] == QLatin1Char('.'); ++i) out[i] = QLatin1Char('_');
  if (out.isEmpty()) out = QStringLiteral("_");
  return out;
}

QByteArray oneLogLine(const QByteArray& msg) {
  static const char hex[] = "0123456789ABCDEF";
  QByteArray out;
  out.reserve(msg.size());
  for (const char c : msg) {
    // Plain char may be signed. As unsigned, bytes from 0x80 up pass unchanged, and the nibbles
    // below stay valid indexes into hex.
    const unsigned char u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u != 0x7f) {
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      out += "\\x";
      out += hex[u >> 4];
      out += hex[u & 0xf];
    }
  }
  return out;
}

QByteArray cutAtNul(const QByteArray& bytes) {
  const qsizetype nul = bytes.indexOf('\0');
  return nul < 0 ? bytes : bytes.left(nul);
}

QString field20(const QString& text) { return text.leftJustified(20, QLatin1Char(' '), true); }

QString userNameField() {
  QString user = QStringLiteral("${USERNAME}");
  expandEnvironmentVariable(user);
  return field20(user);
}

QString expandedDirectory(const QString& setting, QString* unsetVariable) {
  QString dir = setting;
  const QString unset = expandEnvironmentVariable(dir);
  if (unsetVariable) *unsetVariable = unset;
  // An empty text gets no separator, since a lone "/" would name the root directory.
  if (!dir.isEmpty() && !dir.endsWith(QDir::separator())) dir += QDir::separator();
  return dir;
}

namespace {
QDateTime nextHour(const QDateTime& dt) {
  const QDateTime start(dt.date(), QTime(dt.time().hour(), 0), Qt::UTC);
  return start.addSecs(3600);
}
QDateTime nextMidnight(const QDateTime& dt) {
  return QDateTime(dt.date().addDays(1), QTime(0, 0), Qt::UTC);
}
}  // namespace

QString intervalSuffix(const QDateTime& dateTime, const QString& interval, QDateTime* periodEnd) {
  const int h = dateTime.time().hour();
  const int m = dateTime.time().minute();
  const QChar letter = QLatin1Char(static_cast<char>('A' + h));

  QString suffix;
  QDateTime end;
  const zeqIntervalText text = zeqIntervalText::parse(interval);
  // The range is tested before the cast, so that a huge number never reaches the conversion to
  // int.
  const int n = text.unit == zeqIntervalText::Minutes && text.value == std::floor(text.value) &&
                        text.value > 0 && text.value <= 60
                    ? static_cast<int>(text.value)
                    : 0;
  if (n > 0 && 60 % n == 0) {
    // With "15 min", 13:20 falls into the slot from 15: suffix "N15", end 13:30. At 13:47 the slot
    // starts at 45 and the suffix is "N45".
    const int slotStart = (m / n) * n;
    suffix = QString(letter) + QString::number(slotStart).rightJustified(2, QLatin1Char('0'));
    // QTime has no minute 60, so the last slot ends through nextHour, which also carries 23:45
    // into the next day.
    if (slotStart + n >= 60) {
      end = nextHour(dateTime);
    } else {
      end = QDateTime(dateTime.date(), QTime(h, slotStart + n), Qt::UTC);
    }
  } else if (text.is(1, zeqIntervalText::Hours)) {
    suffix = letter;
    end = nextHour(dateTime);
  } else {
    suffix = QStringLiteral("0");
    end = nextMidnight(dateTime);
  }
  if (periodEnd) *periodEnd = end;
  return suffix;
}
