#include "ntrip/zeqNtripRequest.h"

#include <QDateTime>
#include <QTcpSocket>
#include <charconv>
#include <cmath>
#include <memory>

#include "core/cFormat.h"
#include "core/zeqVersion.h"
#include "core/zeqWait.h"
#include "ntrip/zeqTcpConnect.h"

namespace {
const int defaultCasterPort = 2101;
// What a stream socket holds at most, and so what one pass reads at most: a
// caster that sends faster than the stream decodes is slowed by TCP flow
// control instead of growing this buffer.
const qint64 kReadBufferBytes = 1024 * 1024;

// Leading decimal number of a text, as C's atof reads it in any locale
// (blanks and tabs before it, a sign); 0 when none.
double leadingNumber(const QByteArray& text) {
  const char* p = text.constData();
  const char* const end = p + text.size();
  while (p < end && (*p == ' ' || *p == '\t')) ++p;
  // from_chars takes a minus sign only.
  if (p < end && *p == '+') {
    ++p;
    if (p < end && *p == '-') return 0;
  }
  double value = 0;
  if (std::from_chars(p, end, value).ec != std::errc()) return 0;
  // A position beyond any angle (or "inf", "nan") cannot be meant: 0.
  return std::isfinite(value) && std::fabs(value) <= 1000.0 ? value : 0;
}

// DDMM.MMMM (or DDDMM.MMMM); minutes that round to 60 carry into the degrees.
QByteArray ggaAngle(double value, int degreeDigits) {
  int degrees = static_cast<int>(value);
  long tenThousandths = std::lround((value - degrees) * 60.0 * 10000.0);
  if (tenThousandths >= 600000) {
    ++degrees;
    tenThousandths -= 600000;
  }
  return cFormat("%0*d%07.4f", degreeDigits, degrees, tenThousandths / 10000.0);
}

// Percent-encodes every byte that may not stand in a URL path; existing
// escapes stay as they are.
QByteArray requestPath(const QByteArray& path) {
  static const QByteArray allowed = "/!$&'()*+,;=:@%-._~";
  QByteArray out;
  out.reserve(path.size());
  for (const char c : path) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (alnum || allowed.contains(c)) {
      out += c;
    } else {
      out += cFormat("%%%02X", static_cast<unsigned char>(c));
    }
  }
  return out;
}

}  // namespace

QByteArray zeqNtripRequest::ggaSentence(const QByteArray& latitude, const QByteArray& longitude,
                                     const QTime& utc) {
  double lat = leadingNumber(latitude);
  double lon = leadingNumber(longitude);
  const char* latLetter = "N";
  const char* lonLetter = "E";
  if (lon > 180) {
    lon = 360 - lon;
    lonLetter = "W";
  }
  if (lon < 0 && lon >= -180) {
    lon = -lon;
    lonLetter = "W";
  }
  if (lon < -180) {
    lon = lon + 360;
    lonLetter = "E";
  }
  if (lat < 0) {
    lat = -lat;
    latLetter = "S";
  }
  const QByteArray body = "GPGGA," +
                          cFormat("%02d%02d%02d", utc.hour(), utc.minute(), utc.second()) + "," +
                          ggaAngle(lat, 2) + "," + latLetter + "," + ggaAngle(lon, 3) + "," +
                          lonLetter + ",1,05,1.00,+00100,M,10.000,M,,";
  unsigned char sum = 0;
  for (const char c : body) sum ^= static_cast<unsigned char>(c);
  return "$" + body + "*" + cFormat("%02x", sum) + "\r\n";
}

QByteArray zeqNtripRequest::request(const QUrl& url, const QByteArray& latitude,
                                      const QByteArray& longitude, const QByteArray& nmea,
                                      bool viaProxy, const QTime& utc) {
  // The path goes out percent-encoded (escapes such as %2F kept as they
  // are), so that nothing in it (a blank, CR, LF, "?" or "#") can end the
  // request line or add a line.
  const QString path = url.path(QUrl::FullyDecoded);
  QByteArray encodedPath = requestPath(url.path(QUrl::FullyEncoded).toLatin1());
  if (!encodedPath.isEmpty() && !encodedPath.startsWith('/')) encodedPath.prepend('/');
  QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
  if (host.contains(':')) host = "[" + host + "]";  // IPv6 literal

  QByteArray target;
  if (viaProxy) {
    target = "http://" + host + ":" + QByteArray::number(url.port(defaultCasterPort)) + encodedPath;
  } else {
    target = encodedPath.isEmpty() ? QByteArray("/") : encodedPath;
  }

  QByteArray request = "GET " + target + " HTTP/1.0\r\n";
  request += "User-Agent: " + zeqVersion::userAgent() + "\r\n";
  request += "Host: " + host + "\r\n";
  const QByteArray user = QByteArray::fromPercentEncoding(url.userName(QUrl::FullyEncoded).toLatin1());
  const QByteArray password =
      QByteArray::fromPercentEncoding(url.password(QUrl::FullyEncoded).toLatin1());
  if (!user.isEmpty() || !password.isEmpty()) {
    request += "Authorization: Basic " + (user + ":" + password).toBase64() + "\r\n";
  }
  request += "\r\n";

  if (nmea == "yes" && path.size() >= 3 && !path.contains(QLatin1String(".skl"))) {
    request += ggaSentence(latitude, longitude, utc);
  }
  return request;
}

std::unique_ptr<QTcpSocket> zeqNtripRequest::openConnection(const QUrl& url,
                                                            const QByteArray& latitude,
                                                            const QByteArray& longitude,
                                                            const QByteArray& nmea,
                                                            const zeqProxy& proxy, int timeOut,
                                                            QString& msg) {
  const bool viaProxy = !proxy.host.isEmpty();
  const QString host = viaProxy ? proxy.host : url.host();
  const int port = viaProxy ? proxy.port : url.port(defaultCasterPort);
  // Which end failed, never the account.
  const QString peer =
      QStringLiteral("%1 %2:%3").arg(viaProxy ? QLatin1String("proxy") : QLatin1String("caster"), host).arg(port);

  QString why;
  std::unique_ptr<QTcpSocket> socket(zeqTcpConnect::connect(host, port, timeOut, why));
  if (!socket) {
    if (!why.isEmpty()) msg += QStringLiteral("cannot connect to %1: %2\n").arg(peer, why);
    return nullptr;
  }
  socket->setReadBufferSize(kReadBufferBytes);

  socket->write(
      request(url, latitude, longitude, nmea, viaProxy, QDateTime::currentDateTimeUtc().time()));
  if (!zeqWait::forBytesWritten(socket.get(), timeOut)) {
    if (!zeqWait::stopRequested()) {
      why = socket->state() == QAbstractSocket::ConnectedState ? QStringLiteral("Write timeout")
                                                                : socket->errorString();
      msg += QStringLiteral("cannot send the request to %1: %2\n").arg(peer, why);
    }
    return nullptr;
  }
  return socket;
}
