#ifndef ZEQ_VERSION_H
#define ZEQ_VERSION_H

#include <QByteArray>
#include <QString>

// The program's name and version; the version comes from the build (one
// place: the project's version in CMakeLists.txt).
namespace zeqVersion {
inline constexpr const char* number = ZEQ_VERSION;
// "ZEQ 1.6": the program field of file headers.
inline QString programName() { return QStringLiteral("ZEQ ") + QLatin1String(number); }
// "NTRIP ZEQ/1.6": the User-Agent of every request.
inline QByteArray userAgent() { return QByteArray("NTRIP ZEQ/") + number; }
// "OKV Ntrip Client (ZEQ) Version 1.6": the window's title and the about text.
inline QString longName() { return QStringLiteral("OKV Ntrip Client (ZEQ) Version ") + QLatin1String(number); }
}  // namespace zeqVersion

#endif
