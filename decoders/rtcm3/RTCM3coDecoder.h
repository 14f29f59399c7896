#ifndef ZEQ_RTCM3CODECODER_H
#define ZEQ_RTCM3CODECODER_H

#include <QByteArray>
#include <QObject>
#include <QString>

#include "core/GPSDecoder.h"
#include "decoders/common/EpochReference.h"
#include "decoders/rtcm3/clockOrbit.h"

// Decodes orbit and clock corrections (messages 4050 to 4057) of one stream
// into correction lines, emitted one by one (the stream's thread connects
// the correction file and the application object).
class RTCM3coDecoder : public QObject, public GPSDecoder {
  Q_OBJECT
 public:
  explicit RTCM3coDecoder(QString staID);
  ~RTCM3coDecoder() override;

  int decode(const char* buffer, int bufLen, std::vector<std::string>& errmsg) override;

  // Week and seconds of week of a correction epoch: a GPS time of week, or
  // (glonass) a second of the day, placed nearest to the reference time.
  static void placeEpoch(bool glonass, int epochTime, int refWeek, double refSeconds, int& week,
                         double& seconds);
  static QString correctionLine(char system, int week, double seconds, const ClockOrbitSat& sat);

 signals:
  void newCorrLine(QString line, QString staID, long coTime);

 private:
  void writeCorrectionLine(const QString& line, long coTime);
  void writeLines();

  QString staID;
  QByteArray byteBuffer;
  ClockOrbitRecord clockOrbit;
  BiasRecord bias;

  EpochReference epochReference;
};

#endif
