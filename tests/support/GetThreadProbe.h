#ifndef ZEQ_TESTS_GETTHREADPROBE_H
#define ZEQ_TESTS_GETTHREADPROBE_H

#include "app/zeqSettingsStore.h"
#include "core/GPSDecoder.h"
#include "stream/zeqGetThread.h"
#include "stream/zeqSocketSource.h"

// A stream thread whose inner state tests may look at. Made with the options
// as stored now, and the stream as the caster makes it from the stored
// stream list: the entry at index names the thread's station when it is
// listed there with this URL (a repeated mountpoint numbered), otherwise
// the mountpoint does.
class GetThreadProbe : public zeqGetThread {
 public:
  using zeqGetThread::zeqGetThread;
  GetThreadProbe(const QUrl& url, const QByteArray& format, const QByteArray& latitude,
                 const QByteArray& longitude, const QByteArray& nmea, int index)
      : GetThreadProbe(zeqSettingsStore::read(), url, format, latitude, longitude, nmea, index) {}
  // Offline, as main makes it.
  GetThreadProbe(const QByteArray& fileName, const QByteArray& format)
      : zeqGetThread(fileName, format, zeqSettingsStore::read()) {}

  // The caster connection (null offline).
  QTcpSocket* connection() const {
    const auto* socket = dynamic_cast<const zeqSocketSource*>(source.get());
    return socket ? socket->connection() : nullptr;
  }
  GPSDecoder* streamDecoder() const { return decoder.get(); }
  QByteArray baseStationId() const { return baseStaID; }
  bool pausesOn() const { return makePause; }
  int sampling() const { return rnxSampl; }
  int adviseFailMinutes() const { return adviseFail; }
  void setTimeOut(int ms) { timeOut = ms; }
  // Before start(): a decoder of the test's own (owned by the thread).
  void setDecoder(GPSDecoder* d) { decoder.reset(d); }
  zeqReconnectBackoff& reconnectBackoff() { return backoff; }
  // Whether the stream's mutex is free (false also when the calling thread
  // holds it itself).
  bool mutexIsFree() {
    if (!mutex.tryLock()) return false;
    mutex.unlock();
    return true;
  }
  using zeqGetThread::setBackoffWait;
  using zeqGetThread::setMonitorClock;

 private:
  GetThreadProbe(const std::shared_ptr<const zeqSettings>& settings, const QUrl& url,
                 const QByteArray& format, const QByteArray& latitude, const QByteArray& longitude,
                 const QByteArray& nmea, int index)
      : zeqGetThread(entry(*settings, url, format, latitude, longitude, nmea, index), settings) {}

  static zeqStreamEntry entry(const zeqSettings& settings, const QUrl& url, const QByteArray& format,
                              const QByteArray& latitude, const QByteArray& longitude,
                              const QByteArray& nmea, int index) {
    zeqStreamEntry e;
    e.url = url;
    e.urlText = url.toString();
    e.format = QString::fromLatin1(format);
    e.latitude = QString::fromLatin1(latitude);
    e.longitude = QString::fromLatin1(longitude);
    e.nmea = QString::fromLatin1(nmea);
    e.index = index;
    e.staID = url.path().mid(1).toLatin1();
    for (const zeqStreamEntry& listed : settings.streams.streams()) {
      if (listed.index == index && listed.url == url) e.staID = listed.staID;
    }
    return e;
  }
};

#endif
