#ifndef ZEQ_RTCM3DECODER_H
#define ZEQ_RTCM3DECODER_H

#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>

#include "core/GPSDecoder.h"
#include "core/zeqLatencyStats.h"
#include "decoders/rtcm3/Rtcm3ParserState.h"
#include "core/glonassephemeris.h"
#include "core/gpsephemeris.h"

class RTCM3coDecoder;

// Decoder of an RTCM 3 stream; what it finds besides observations leaves by
// its signals, which the stream's thread connects. The first bytes that decode to something
// decide whether the stream carries observations (and antenna data and
// ephemeris) or orbit and clock corrections; a correction stream goes to the
// correction decoder and reports the latency of its epochs.
class RTCM3Decoder : public QObject, public GPSDecoder {
  Q_OBJECT
 public:
  enum Mode { modeUnknown = 0, modeObservations = 1, modeCorrections = 2 };

  // messTypes: the station whose message types are logged ("ALL": every
  // one); latencyInterval: seconds between latency reports of a correction
  // stream (0: none).
  explicit RTCM3Decoder(QString staID, QString messTypes = QString(), int latencyInterval = 0);
  ~RTCM3Decoder() override;

  // 0 when this call decoded corrections, completed an observation epoch or
  // brought an ephemeris; -1 otherwise. errmsg is emptied and stays empty.
  int decode(const char* buffer, int bufLen, std::vector<std::string>& errmsg) override;

  int currentMode() const { return mode; }
  int reportInterval() const { return latency.interval(); }
  RTCM3coDecoder* correctionDecoder() { return coDecoder.get(); }

 signals:
  void newMessage(QByteArray msg);
  void newGPSEph(gpsephemeris gpseph);
  void newGlonassEph(glonassephemeris glonasseph);
  // The correction decoder's lines.
  void newCorrLine(QString line, QString staID, long coTime);

 private:
  void parseBytes(const char* buffer, int bufLen, bool& decoded);
  void handleResult(const Rtcm3Result& result, bool& decoded);
  void takeEpoch(const Rtcm3Result& result);
  void countCorrectionEpochs();

  const QString staID;
  const QString messTypes;
  Rtcm3ParserState parser;
  std::unique_ptr<RTCM3coDecoder> coDecoder;
  int mode = modeUnknown;
  zeqLatencyStats latency;
};

#endif
