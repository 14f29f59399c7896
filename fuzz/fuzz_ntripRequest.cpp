// Whatever a stream-list URL or position holds, the request keeps its shape:
// no extra header line, no bare CR or LF, at most one GGA line after it.
#include <QByteArray>
#include <QList>
#include <QTime>
#include <QUrl>
#include <cstdint>
#include <cstdlib>

#include "ntrip/zeqNtripRequest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray input(reinterpret_cast<const char*>(data), static_cast<int>(size));
  const QList<QByteArray> parts = input.split('\t');
  const QUrl url(QString::fromLatin1(parts.value(0)));
  const QByteArray lat = parts.value(1);
  const QByteArray lon = parts.value(2);
  for (const bool viaProxy : {false, true}) {
    const QByteArray request = zeqNtripRequest::request(url, lat, lon, "yes", viaProxy, QTime(1, 2, 3));
    const int end = request.indexOf("\r\n\r\n");
    if (end < 0) abort();
    const QList<QByteArray> lines = request.left(end + 1).split('\n');
    if (lines.size() < 3 || lines.size() > 4) abort();
    for (const QByteArray& line : lines) {
      if (line.count('\r') != 1 || !line.endsWith('\r')) abort();
    }
    if (!lines.at(0).startsWith("GET ") || !lines.at(0).endsWith(" HTTP/1.0\r")) abort();
    if (lines.at(0).count(' ') != 2) abort();
    const QByteArray tail = request.mid(end + 4);
    if (!tail.isEmpty() && (tail.count('\n') != 1 || !tail.startsWith("$GPGGA,") || !tail.endsWith("\r\n"))) abort();
  }
  return 0;
}
