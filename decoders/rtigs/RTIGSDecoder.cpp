#include "decoders/rtigs/RTIGSDecoder.h"

#include <algorithm>
#include <cmath>

#include "core/gnssConstants.h"
#include "core/gpsephemeris.h"

namespace {

bool isRecordId(unsigned value) {
  return value == RTIGSTransform::obsRecordId || value == RTIGSTransform::ephRecordId;
}

// First byte of either record identifier: a block ending in it may end in
// the first half of the next record's identifier.
bool mayStartRecordId(unsigned char byte) { return byte == 0x00 || byte == 0x01; }

// Signal strength in dB-Hz to the digit 1 to 9 (0 = none).
int snrDigit(double snr) {
  if (!(snr > 0)) return 0;
  return std::min(9, static_cast<int>(std::ceil(snr * 9.0 / 60.0)));
}

}  // namespace

RTIGSDecoder::RTIGSDecoder() = default;

RTIGSDecoder::~RTIGSDecoder() = default;

std::size_t RTIGSDecoder::plausibleLength(const unsigned char* start) {
  const unsigned id = RTIGSTransform::recordId(start);
  const std::size_t length = RTIGSTransform::recordLength(start);
  if (id == RTIGSTransform::obsRecordId) {
    // The header and exactly the satellite blocks it counts: a count that
    // disagrees with the byte count marks a false start, not a record.
    const std::size_t count = start[11];
    return length == RTIGSTransform::headerSize + count * RTIGSTransform::satBlockSize ? length : 0;
  }
  return length == RTIGSTransform::ephRecordSize ? length : 0;
}

int RTIGSDecoder::decode(const char* buffer, int bufLen, std::vector<std::string>& errmsg) {
  errmsg.clear();
  if (buffer && bufLen > 0) recordBuffer.append(buffer, bufLen);

  const unsigned char* data = reinterpret_cast<const unsigned char*>(recordBuffer.constData());
  const std::size_t size = static_cast<std::size_t>(recordBuffer.size());
  std::size_t pos = 0;
  bool found = false;

  // Every complete record held is decoded now; only an incomplete one (or the
  // first half of an identifier) stays for the next call.
  for (;;) {
    std::size_t i = pos;
    while (i + 1 < size && !isRecordId((unsigned(data[i]) << 8) | data[i + 1])) ++i;
    if (i + 1 >= size) {
      pos = (size > pos && mayStartRecordId(data[size - 1])) ? size - 1 : size;
      break;
    }
    pos = i;
    const std::size_t available = size - pos;
    if (available < RTIGSTransform::headerSize) {
      found = true;  // its byte count is still to come
      break;
    }
    const std::size_t length = plausibleLength(data + pos);
    if (length == 0) {
      // Not a record after all: search on from the next byte.
      ++pos;
      continue;
    }
    found = true;
    if (available < length) break;
    decodeRecord(data + pos, length);
    pos += length;
  }

  recordBuffer.remove(0, static_cast<qsizetype>(pos));
  return found ? 0 : -1;
}

void RTIGSDecoder::decodeRecord(const unsigned char* record, std::size_t length) {
  if (RTIGSTransform::recordId(record) == RTIGSTransform::obsRecordId) {
    takeObservations(transform.decodeObsRecord(record, length));
    return;
  }
  int prn = 0;
  if (transform.decodeEphRecord(record, length, prn) != 1) return;
  gpsephemeris eph;
  transform.subframesToEphemeris(prn, eph);
  ephSender.send(eph);
}

void RTIGSDecoder::takeObservations(int accepted) {
  for (int k = 0; k < accepted; ++k) {
    const RTIGSTransform::SatSlot& s = transform.slot(k);
    t_obsInternal& o = decodedObs.emplace_back().obsData;
    o.satSys = 'G';
    o.satNum = s.prn;
    o.GPSWeek = static_cast<int>(s.gpsTime / kSecondsPerWeek);
    o.GPSWeeks = static_cast<double>(s.gpsTime % kSecondsPerWeek);
    o.C1 = s.caRange;
    o.P1 = s.P1;
    o.P2 = s.P2;
    o.L1 = s.L1;
    o.L2 = s.L2;
    o.S1 = s.snrCA;
    o.S2 = s.snrL2;
    o.SNR1 = snrDigit(s.snrCA);
    o.SNR2 = snrDigit(s.snrL2);
  }
}
