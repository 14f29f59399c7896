#include "core/zeqGetThread.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStringList>
#include <QTcpSocket>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/GPSDecoder.h"
#include "core/cFormat.h"
#include "core/gpsTime.h"
#include "core/zeqApp.h"
#include "core/zeqEpochCheck.h"
#include "core/zeqHelpers.h"
#include "core/zeqLatencyStats.h"
#include "core/zeqMessageTypeScan.h"
#include "core/zeqSourceTable.h"
#include "core/zeqStreamMonitor.h"
#include "core/zeqWait.h"
#include "core/zeqZeroDecoder.h"
#include "decoders/rtcm2/RTCM2Decoder.h"
#include "decoders/rtcm3/RTCM3Decoder.h"
#include "decoders/rtigs/RTIGSDecoder.h"
#include "rinex/zeqRinex.h"

namespace {
const int defaultCasterPort = 2101;
// Bounds on what a caster may send before its answer is judged.
const int maxAnswerLine = 8192;
const int maxHeaderLines = 100;
// What a stream socket holds at most, and so reads at most per pass.
const qint64 kStreamReadBufferBytes = 1024 * 1024;

// Leading decimal number of a text, as C's atof reads it; 0 when none.
double leadingNumber(const QByteArray& text) {
  int i = 0;
  const int n = text.size();
  while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
  const int start = i;
  if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
  int digits = 0;
  while (i < n && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  if (i < n && text[i] == '.') {
    ++i;
    while (i < n && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return 0;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    int j = i + 1;
    if (j < n && (text[j] == '+' || text[j] == '-')) ++j;
    if (j < n && text[j] >= '0' && text[j] <= '9') {
      while (j < n && text[j] >= '0' && text[j] <= '9') ++j;
      i = j;
    }
  }
  bool ok = false;
  const double value = text.mid(start, i - start).toDouble(&ok);
  // A position beyond any angle (or overflowing) cannot be meant: 0.
  return ok && std::isfinite(value) && std::fabs(value) <= 1000.0 ? value : 0;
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

QByteArray asText(const QByteArray& bytes) {
  const int nul = bytes.indexOf('\0');
  return nul < 0 ? bytes : bytes.left(nul);
}

enum class LineResult { Line, None, TooLong };

// One complete line from the socket's buffer, or none; lines beyond the
// bound are refused whether or not their end has arrived.
LineResult takeLine(QTcpSocket* socket, QByteArray& line) {
  if (!socket->canReadLine()) {
    return socket->bytesAvailable() > maxAnswerLine ? LineResult::TooLong : LineResult::None;
  }
  line = socket->readLine(maxAnswerLine + 1);
  if (line.size() > maxAnswerLine || !line.endsWith('\n')) return LineResult::TooLong;
  line = asText(line);
  return LineResult::Line;
}

QStringList splitRecord(const QString& line) {
  QString record = line;
  while (record.endsWith(QLatin1Char('\n')) || record.endsWith(QLatin1Char('\r'))) record.chop(1);
  return record.split(QLatin1Char(';'));
}

QString recordField(const QStringList& fields, int index) {
  return index < fields.size() ? fields.at(index) : QString();
}

// Formats are tried in this order, each looked for anywhere in the format
// text: a format naming both RTCM_2 and RTCM_3 is RTCM 2. A kind without a
// creator is reported like an unknown format.
struct DecoderKind {
  const char* formatKey;
  const char* description;
  GPSDecoder* (*create)(zeqGetThread* thread, const QByteArray& staID);
};

GPSDecoder* createZeroDecoder(zeqGetThread*, const QByteArray& staID) {
  return new zeqZeroDecoder(QString::fromLatin1(staID));
}

GPSDecoder* createRtcm2Decoder(zeqGetThread*, const QByteArray& staID) {
  return new RTCM2Decoder(staID);
}

GPSDecoder* createRtigsDecoder(zeqGetThread*, const QByteArray&) { return new RTIGSDecoder(); }

// The RTCM 3 decoder's lines are the stream's own.
GPSDecoder* createRtcm3Decoder(zeqGetThread* thread, const QByteArray& staID) {
  auto* decoder = new RTCM3Decoder(QString::fromLatin1(staID));
  QObject::connect(decoder, &RTCM3Decoder::newMessage, thread, &zeqGetThread::newMessage);
  return decoder;
}

const DecoderKind decoderKinds[] = {
    {"RTCM_2", " in RTCM 2.x format", createRtcm2Decoder},
    {"RTCM_3", " in RTCM 3.x format", createRtcm3Decoder},
    {"RTIGS", " in RTIGS format", createRtigsDecoder},
    {"ZERO", " in original format", createZeroDecoder},
};

// The moment a new stream may start: 100 ms after the one made before it.
QDeadlineTimer reserveStartTurn() {
  static QMutex mutex;
  static QDeadlineTimer next;
  QMutexLocker locker(&mutex);
  const QDeadlineTimer now = QDeadlineTimer::current();
  const QDeadlineTimer turn = next.deadlineNSecs() > now.deadlineNSecs() ? next : now;
  next = turn + 100;
  return turn;
}

// Whole second of the week of an epoch, or false when the epoch is no
// usable time (not a number, or far beyond any week).
bool wholeSecond(double seconds, long& out) {
  if (!std::isfinite(seconds) || std::fabs(seconds) > 1e9) return false;
  out = static_cast<long>(std::floor(seconds + 0.5));
  return true;
}
}  // namespace

// ---------------------------------------------------------------------------
// Construction and teardown

zeqGetThread::zeqGetThread(const QUrl& mountPoint, const QByteArray& format,
                           const QByteArray& latitude, const QByteArray& longitude,
                           const QByteArray& nmea, int mountPointIndex)
    : QThread(nullptr),
      mountPoint_(mountPoint),
      format_(format),
      latitude_(latitude),
      longitude_(longitude),
      nmea(nmea),
      mountPointIndex(mountPointIndex) {
  staID_ = mountPoint.path().mid(1).toLatin1();
  readStreamSettings();
}

zeqGetThread::zeqGetThread(const QByteArray& fileName, const QByteArray& format)
    : QThread(nullptr), format_(format) {
  const QString name = QString::fromLocal8Bit(fileName);
  const QString nativeName = QDir::toNativeSeparators(name);
  const int sep = nativeName.lastIndexOf(QDir::separator());
  staID_ = nativeName.mid(sep + 1, 4).toLatin1();
  // An empty path of a stream-list entry must not number the offline stream.
  mountPointIndex = 0;
  readStreamSettings();
  inspectionSegment_ = 0;

  inputFile = new QFile(name);
  if (!inputFile->open(QIODevice::ReadOnly)) {
    setOfflineFailure("cannot open input file " + fileName);
  } else if (QSettings().value(QStringLiteral("rnxPath")).toString().isEmpty()) {
    setOfflineFailure("no RINEX path specified");
  }
}

zeqGetThread::~zeqGetThread() {
  // The owner asks and waits first; this only covers an owner that did not.
  zeqWait::requestStop(this);
  wait();
  if (socket) {
    // A socket made by initRun in the calling thread (no thread was run);
    // the thread releases its own before it ends.
    socket->close();
    delete socket;
    socket = nullptr;
  }
  delete decoder;
  // After the decoder: the writer's destructor writes the epochs it holds.
  delete rinexWriter;
  delete inputFile;
}

void zeqGetThread::readStreamSettings() {
  if (zeqApp* app = zeqApp::instance()) {
    connect(this, &zeqGetThread::newMessage, app, &zeqApp::slotMessage);
  }
  // The socket belongs to the stream thread: release it there, whatever the
  // body of run() left behind.
  connect(this, &QThread::finished, this, [this] { releaseSocket(); }, Qt::DirectConnection);

  decoder = nullptr;
  socket = nullptr;
  timeOut = 20000;
  backoff.reset();
  backoffWait = [](int seconds) { return zeqWait::sleep(seconds * 1000); };
  baseStaID = staID_;

  QSettings settings;

  const QStringList entries = settings.value(QStringLiteral("mountPoints")).toStringList();
  const QString ownPath = mountPoint_.path();
  int earlier = 0;
  for (int i = 0; i < entries.size(); ++i) {
    const QStringList parts = entries.at(i).split(QLatin1Char(' '));
    if (parts.size() < 2) continue;
    if (QUrl(parts.at(0)).path() != ownPath) continue;
    if (i < mountPointIndex || mountPointIndex < 0) ++earlier;
  }
  if (earlier > 0) {
    staID_ = staID_.left(staID_.size() - 1) + QByteArray::number(earlier);
  }

  inspectionSegment_ = zeqStreamMonitor::inspectionSegmentFromObsRate(settings.value(QStringLiteral("obsRate")).toString());
  adviseFail = settings.value(QStringLiteral("adviseFail")).toInt();
  adviseReco = settings.value(QStringLiteral("adviseReco")).toInt();
  makePause = settings.value(QStringLiteral("makePause")).toInt() == 2;
  adviseScript = settings.value(QStringLiteral("adviseScript")).toString();
  expandEnvironmentVariable(adviseScript);
  latencyInterval_ = zeqLatencyStats::intervalFromPerfIntr(settings.value(QStringLiteral("perfIntr")).toString());
  messTypes = settings.value(QStringLiteral("messTypes")).toString();
  rnxSampl = settings.value(QStringLiteral("rnxSampl")).toInt();

  rinexWriter = nullptr;
  if (!settings.value(QStringLiteral("rnxPath")).toString().isEmpty()) {
    rinexWriter = new zeqRinex(staID_, mountPoint_, format_, latitude_, longitude_, nmea);
  }

  if (zeqApp* app = zeqApp::instance()) {
    connect(app, &zeqApp::newEphGPS, this, &zeqGetThread::slotNewEphGPS);
  }
  // Casters see the streams start 100 ms apart, in the order they were made;
  // each waits for its turn in its own thread, not here.
  startTurn = reserveStartTurn();
}

void zeqGetThread::slotNewEphGPS(gpsephemeris gpseph) {
  QMutexLocker locker(&mutex);
  // Only the RTCM 2 decoder keeps broadcast ephemerides (for its RTK
  // corrections, read while it decodes under the same mutex).
  if (auto* d = dynamic_cast<RTCM2Decoder*>(decoder)) d->storeEphemeris(gpseph);
}

QByteArray zeqGetThread::offlineFailure() const {
  QMutexLocker locker(&failureMutex);
  return offlineFailure_;
}

void zeqGetThread::setOfflineFailure(const QByteArray& text) {
  QMutexLocker locker(&failureMutex);
  if (offlineFailure_.isEmpty()) offlineFailure_ = text;
}

void zeqGetThread::releaseSocket() {
  if (!socket || socket->thread() != QThread::currentThread()) return;
  socket->close();
  delete socket;
  socket = nullptr;
}


// ---------------------------------------------------------------------------
// Request

QByteArray zeqGetThread::ggaSentence(const QByteArray& latitude, const QByteArray& longitude,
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

QByteArray zeqGetThread::ntripRequest(const QUrl& url, const QByteArray& latitude,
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
  request += "User-Agent: NTRIP ZEQ/1.6\r\n";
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

QTcpSocket* zeqGetThread::openStreamConnection(const QUrl& url, const QByteArray& latitude,
                                               const QByteArray& longitude, const QByteArray& nmea,
                                               int timeOut, QString& msg) {
  QSettings settings;
  const QString proxyHost = settings.value(QStringLiteral("proxyHost")).toString();
  const int proxyPort = settings.value(QStringLiteral("proxyPort")).toInt();
  const bool viaProxy = !proxyHost.isEmpty();

  auto* socket = new QTcpSocket();
  // A caster that sends faster than the stream decodes is slowed by TCP
  // flow control instead of growing this buffer.
  socket->setReadBufferSize(kStreamReadBufferBytes);
  if (viaProxy) {
    socket->connectToHost(proxyHost, static_cast<quint16>(proxyPort));
  } else {
    socket->connectToHost(url.host(), static_cast<quint16>(url.port(defaultCasterPort)));
  }
  if (!zeqWait::forConnected(socket, timeOut)) {
    delete socket;
    msg += QStringLiteral("Connect timeout\n");
    return nullptr;
  }

  socket->write(
      ntripRequest(url, latitude, longitude, nmea, viaProxy, QDateTime::currentDateTimeUtc().time()));
  if (!zeqWait::forBytesWritten(socket, timeOut)) {
    delete socket;
    msg += QStringLiteral("Write timeout\n");
    return nullptr;
  }
  return socket;
}

// ---------------------------------------------------------------------------
// Start-up step

GPSDecoder* zeqGetThread::createDecoder() {
  for (const DecoderKind& kind : decoderKinds) {
    if (!format_.contains(kind.formatKey)) continue;
    if (!kind.create) break;
    emit newMessage("Get Data: " + staID_ + kind.description);
    return kind.create(this, staID_);
  }
  emit newMessage(staID_ + ": Unknown data format " + format_);
  return nullptr;
}

int zeqGetThread::initRun() {
  if (!inputFile) {
    releaseSocket();  // normally done by the reconnection already
    QString notes;
    socket = openStreamConnection(mountPoint_, latitude_, longitude_, nmea, timeOut, notes);
    if (!socket) return -1;

    // One deadline for the whole answer: a caster that trickles bytes or
    // header lines cannot hold the stream.
    const QDeadlineTimer deadline(timeOut);
    auto wrongResponse = [this](const QByteArray& answer) {
      emit newMessage(staID_ + ": Wrong Caster Response:\n" + answer);
      return -1;
    };

    QByteArray answer;
    for (;;) {
      const LineResult r = takeLine(socket, answer);
      if (r == LineResult::Line) break;
      if (r == LineResult::TooLong) return wrongResponse(socket->read(256));
      if (zeqWait::stopRequested()) return -1;
      if (!zeqWait::forReadyRead(socket, static_cast<int>(deadline.remainingTime()))) {
        if (zeqWait::stopRequested()) return -1;
        const LineResult last = takeLine(socket, answer);
        if (last == LineResult::Line) break;
        if (last == LineResult::TooLong) return wrongResponse(socket->read(256));
        emit newMessage(staID_ + ": Response Timeout");
        return -1;
      }
    }

    if (answer.contains("200 OK") && !answer.contains("ICY 200 OK")) {
      bool headerEnded = false;
      int headerLines = 0;
      for (;;) {
        QByteArray line;
        const LineResult r = takeLine(socket, line);
        if (r == LineResult::TooLong) return wrongResponse(socket->read(256));
        if (r == LineResult::Line) {
          answer = line;
          if (headerEnded) break;
          if (line.trimmed().isEmpty()) {
            headerEnded = true;
          } else if (++headerLines > maxHeaderLines) {
            return wrongResponse(answer);
          }
          continue;
        }
        if (zeqWait::stopRequested()) return -1;
        const qint64 before = socket->bytesAvailable();
        const int left = static_cast<int>(deadline.remainingTime());
        if (left <= 0 || !zeqWait::forReadyRead(socket, left)) {
          if (zeqWait::stopRequested()) return -1;
          if (socket->bytesAvailable() == before) break;
        }
        if (socket->bytesAvailable() == 0) break;
      }
    }

    if (answer.contains("Unauthorized")) {
      QStringList table;
      zeqSourceTable::fetchSourceTable(mountPoint_.host(), mountPoint_.port(defaultCasterPort),
                                       table, true);
      if (zeqWait::stopRequested()) return -1;
      QString network;
      for (const QString& line : table) {
        if (!line.startsWith(QLatin1String("STR"))) continue;
        const QStringList fields = splitRecord(line);
        if (recordField(fields, 1) == QString::fromLatin1(baseStaID)) {
          network = recordField(fields, 7);
          break;
        }
      }
      QString address;
      for (const QString& line : table) {
        if (!line.startsWith(QLatin1String("NET"))) continue;
        const QStringList fields = splitRecord(line);
        if (recordField(fields, 1) == network) {
          address = recordField(fields, 7);
          break;
        }
      }
      emit newMessage(staID_ + ": Caster Response: " + answer +
                      "          Adjust User-ID and Password Register, see\n          " +
                      address.toLatin1());
      return 1;
    }

    if (!answer.startsWith("ICY 200 OK")) return wrongResponse(answer);
  }

  if (!decoder) {
    GPSDecoder* created = createDecoder();
    if (!created) {
      if (inputFile) setOfflineFailure("Uknown data format");
      return 1;
    }
    QMutexLocker locker(&mutex);
    decoder = created;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Read and decode loop

void zeqGetThread::run() {
  if (!zeqWait::sleep(int(startTurn.remainingTime()))) return;

  zeqStreamMonitor::Settings watch;
  watch.inspectionSegment = inspectionSegment_;
  watch.adviseFail = adviseFail;
  watch.adviseReco = adviseReco;
  watch.makePause = makePause;
  watch.adviseScript = adviseScript;
  // The script starts without the stream's mutex: nothing it guards is
  // touched there, and the decoding must not wait for a process start.
  monitor = std::make_unique<zeqStreamMonitor>(staID_, watch, monitorClock ? *monitorClock : realClock);
  monitor->setLogSink([this](const QByteArray& line) { emit newMessage(line); });
  monitor->threadStarted();

  zeqLatencyStats latency(zeqLatencyStats::Observations, staID_, latencyInterval_);
  bool wrongEpochReported = false;

  bool running = true;
  const int first = initRun();
  if (first == 1) {
    running = false;
  } else if (first != 0) {
    if (zeqWait::stopRequested()) {
      running = false;
    } else {
      emit newMessage(staID_ + ": initRun failed, reconnecting");
      running = reconnectWithBackoff();
    }
  }
  if (running) monitor->setUpPauses();

  while (running && !zeqWait::stopRequested()) {
    try {
      running = runPass(latency, wrongEpochReported);
    } catch (const char* text) {
      // A decoder gave up on its pass; what it listed is deleted by the
      // next pass.
      emit newMessage(staID_ + QByteArray(text ? text : ""));
      running = reconnectWithBackoff();
    }
  }

  if (decoder) deleteListedObservations();
  monitor.reset();
}

bool zeqGetThread::runPass(zeqLatencyStats& latency, bool& wrongEpochReported) {
  // 1. A connection that is gone (and has nothing left to read) is replaced.
  if (!inputFile && socket && socket->state() != QAbstractSocket::ConnectedState &&
      socket->bytesAvailable() == 0) {
    emit newMessage(staID_ + ": Socket not connected, reconnecting");
    if (!reconnectWithBackoff()) return false;
  }

  // 2.
  deleteListedObservations();

  // 3. Wait for bytes.
  qint64 nBytes = 0;
  if (inputFile) {
    nBytes = 1024;
  } else if (socket) {
    if (socket->bytesAvailable() == 0) zeqWait::forReadyRead(socket, timeOut);
    if (zeqWait::stopRequested()) return false;
    nBytes = socket->bytesAvailable();
    // Closed while waiting: the next pass reports it and reconnects.
    if (nBytes <= 0 && socket->state() != QAbstractSocket::ConnectedState) return true;
  }

  // 4.
  if (nBytes <= 0) {
    emit newMessage(staID_ + ": Data Timeout, reconnecting");
    return reconnectWithBackoff();
  }

  // 5.
  emit newBytes(staID_, static_cast<double>(nBytes));

  // 6.
  QByteArray buffer;
  if (inputFile) {
    buffer.resize(1024);
    const qint64 got = inputFile->read(buffer.data(), buffer.size());
    if (got <= 0) {
      std::fputs("no more data\n", stdout);
      std::fflush(stdout);
      if (got < 0) {
        setOfflineFailure("cannot read input file " + inputFile->fileName().toLocal8Bit() + ": " +
                          inputFile->errorString().toLocal8Bit());
      }
      return false;
    }
    buffer.resize(static_cast<int>(got));
  } else {
    buffer = socket->read(nBytes);
  }

  // 7. Decode; the mutex guards the decoder's ephemeris store only.
  if (monitor->decodeWanted()) {
    int result = -1;
    {
      QMutexLocker locker(&mutex);
      std::vector<std::string> errors;
      result = decoder->decode(buffer.constData(), static_cast<int>(buffer.size()), errors);
    }
    monitor->decodeFinished(result);
  }

  // 8.
  monitor->recoveryCheck();

  // 9.
  buffer.clear();

  // 10., 11.
  const zeqMessageTypeScan::Result scan = zeqMessageTypeScan::scan(staID_, messTypes, *decoder);
  decoder->decodedTypes.clear();
  decoder->antennaDescriptors.clear();
  decoder->antennaPositions.clear();
  for (const QByteArray& line : scan.lines) emit newMessage(line);
  for (const zeqMessageTypeScan::AntennaCoordinate& pos : scan.positions) {
    emit newAntCrd(staID_, pos.xx, pos.yy, pos.zz, pos.antType);
  }

  // 12., 13.
  handOutObservations(latency, wrongEpochReported);
  return true;
}

void zeqGetThread::handOutObservations(zeqLatencyStats& latency, bool& wrongEpochReported) {
  // Each observation leaves the decoder's list before it is handed on, so
  // that the list only ever holds what the stream still owns.
  const bool online = !inputFile;
  bool firstObs = true;
  while (!decoder->decodedObs.isEmpty()) {
    const p_obs obs = decoder->decodedObs.takeFirst();
    const bool first = firstObs;
    firstObs = false;
    if (obs.isNull()) continue;
    t_obsInternal& data = obs->obsData;

    if (online) {
      int week = 0;
      double seconds = 0;
      currentGpsWeekAndSeconds(week, seconds);
      const zeqEpochCheck epoch = zeqEpochCheck::check(data.GPSWeek, data.GPSWeeks, week, seconds);
      if (!epoch.accepted) {
        if (!wrongEpochReported) {
          emit newMessage(staID_ + ": Wrong observation epoch(s)");
          wrongEpochReported = true;
        }
        delete obs.data();
        continue;
      }
      wrongEpochReported = false;
      const QByteArray report = latency.addEpoch(data.GPSWeeks, epoch.seconds);
      if (!report.isEmpty()) emit newMessage(report);
    }

    long iSec = 0;
    if (rinexWriter && wholeSecond(data.GPSWeeks, iSec)) {
      const long T = static_cast<long>(data.GPSWeek) * 604800L + iSec;
      if (rnxSampl == 0 || iSec % rnxSampl == 0) rinexWriter->bufferObservation(obs);
      rinexWriter->writeBufferedEpoch(T);
    }

    obs->ownershipState = 1;
    emit newObs(staID_, first, obs);
  }
}

void zeqGetThread::deleteListedObservations() {
  for (const p_obs& obs : decoder->decodedObs) {
    if (!obs.isNull() && obs->ownershipState == 0) delete obs.data();
  }
  decoder->decodedObs.clear();
}

bool zeqGetThread::reconnectWithBackoff() {
  if (rinexWriter) rinexWriter->markReconnected();
  if (monitor) monitor->reconnectionEntered();
  for (;;) {
    releaseSocket();
    if (!backoffWait(backoff.delaySeconds()) || zeqWait::stopRequested()) return false;
    if (initRun() == 0) break;
    if (zeqWait::stopRequested()) return false;
    if (monitor) monitor->attemptFailed();
    backoff.attemptFailed();
  }
  if (monitor) monitor->reconnected();
  backoff.reset();
  return true;
}
