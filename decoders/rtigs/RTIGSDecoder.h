#ifndef ZEQ_RTIGSDECODER_H
#define ZEQ_RTIGSDECODER_H

#include <QByteArray>

#include "core/GPSDecoder.h"
#include "decoders/rtigs/RTIGSTransform.h"
#include "decoders/rtigs/ephSenderRTIGS.h"

// Decoder of RTIGS streams: observation records (200) become GPS
// observations, ephemeris records (300) leave through ephemerisSender().
class RTIGSDecoder : public GPSDecoder {
 public:
  RTIGSDecoder();
  ~RTIGSDecoder() override;

  // Returns 0 when the bytes held contain the start of a record, -1 otherwise.
  int decode(const char* buffer, int bufLen, std::vector<std::string>& errmsg) override;

  // The longest record whose byte count can be right: an observation record
  // with as many satellite blocks as its count byte can name. No more than
  // this is ever held between calls.
  enum { maxRecordLength = RTIGSTransform::headerSize + 255 * RTIGSTransform::satBlockSize };

  ephSenderRTIGS& ephemerisSender() { return ephSender; }

 private:
  // Byte count of the record header (12 bytes) at `start`, or 0 when that
  // count cannot belong to a record of its kind.
  static std::size_t plausibleLength(const unsigned char* start);
  void decodeRecord(const unsigned char* record, std::size_t length);
  void takeObservations(int accepted);

  RTIGSTransform transform;
  QByteArray recordBuffer;
  ephSenderRTIGS ephSender;
};

#endif
