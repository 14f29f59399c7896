#ifndef ZEQ_HELPERS_H
#define ZEQ_HELPERS_H

#include <QDateTime>
#include <QString>

// Replaces the text matched by "(\$\{.+\})" (greedy: from the first "${" to
// the last "}") with the value of the environment variable named inside.
// Returns the name when that variable is not set (the reference then
// expands to nothing), else an empty text.
QString expandEnvironmentVariable(QString& text);
// The log line of an output or script whose path names an unset variable.
QByteArray unsetVariableMessage(const QString& name);

// A station identifier or mountpoint made safe as one file-name component:
// path separators, control characters and leading dots become "_", and the
// result is never empty, "." or "..". Every name from the network reaches a
// file name through this function.
QString safeFileName(const QString& name);

// A message as one log line: line breaks, NUL and the other control bytes
// are shown escaped ("\n", "\r", "\t", "\xHH"), so that no text from the
// network can end a line or forge one.
QByteArray oneLogLine(const QByteArray& msg);

// The bytes before the first NUL (all of them when there is none): a text
// from a peer ends there, as a C string would.
QByteArray cutAtNul(const QByteArray& bytes);

// A header field of exactly 20 characters: padded with blanks or cut.
QString field20(const QString& text);
// The user name of file headers ("${USERNAME}" expanded) as such a field.
QString userNameField();

// Directory setting expanded and ended with the platform's separator (empty
// stays empty); the name of an unset variable it names goes to unsetVariable.
QString expandedDirectory(const QString& setting, QString* unsetVariable = nullptr);

// File-period suffix of the interval text for a GPS date-time, and the end
// of that period when periodEnd is given. Minute counts that do not divide
// 60 (0, negative, not a number) count as "1 day".
QString intervalSuffix(const QDateTime& dateTime, const QString& interval,
                       QDateTime* periodEnd = nullptr);

#endif
