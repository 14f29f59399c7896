/*
 * Turns correction records into RTCM 3 bytes for tests. A payload is written bit by bit: putHeader
 * first, then one block per satellite whose fields depend on the message type. frame then wraps
 * the finished payload with its length and checksum, so it has to come last.
 */
#include "support/ClockOrbitTestEncoder.h"

#include <cmath>
#include <cstdint>

#include "decoders/common/crc24q.h"

namespace {

// Appends fields most significant bit first.
class BitWriter {
 public:
  // Bits run on across byte boundaries without padding, and the unused low bits of the last byte
  // stay 0: the value 5 in 3 bits gives 0xA0.
  void put(std::uint64_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
      if (count_ % 8 == 0) bytes_.append('\0');
      if ((value >> i) & 1u) bytes_[bytes_.size() - 1] = char(bytes_.back() | (0x80 >> (count_ % 8)));
      ++count_;
    }
  }
  // Rounds to the nearest unit, since a division such as 5.291 / 0.001 may fall just below the
  // whole number. Negative values become two's complement of the field's width: -1.964 at 0.001 is
  // -1964, written in 20 bits as 1046612. A value too large for the field loses its high bits.
  void putSigned(double value, double scale, int bits) {
    const std::int64_t units = std::llround(value / scale);
    put(static_cast<std::uint64_t>(units) & ((std::uint64_t(1) << bits) - 1), bits);
  }
  QByteArray bytes() const { return bytes_; }

 private:
  QByteArray bytes_;
  int count_ = 0;
};

bool glonassType(int type) { return type == 4053 || type == 4054 || type == 4055 || type == 4057; }

void putHeader(BitWriter& w, int type, int epochTime, bool more, int n) {
  w.put(type, 12);
  w.put(epochTime, (type == 4053 || type == 4054 || type == 4057) ? 17 : 20);
  w.put(more ? 1 : 0, 1);
  w.put(0, 6);
  // Five bits hold at most 31 satellites.
  w.put(n, 5);
}

}  // namespace

QByteArray ClockOrbitTestEncoder::clockOrbitPayload(int type, const ClockOrbitRecord& rec,
                                                    bool moreMessages) {
  const bool glonass = glonassType(type);
  const int n = glonass ? rec.numberOfGlonassSat : rec.numberOfGpsSat;
  const int first = glonass ? kClockOrbitGlonassOffset : 0;
  const bool orbit = type == 4050 || type == 4053 || type == 4056 || type == 4057;
  const bool clock = type == 4051 || type == 4054 || type == 4056 || type == 4057;
  BitWriter w;
  putHeader(w, type, glonass ? rec.glonassEpochTime : rec.gpsEpochTime, moreMessages, n);
  for (int i = first; i < first + n; ++i) {
    // The index wraps, so a count that runs past the last entry starts again at entry 0.
    const ClockOrbitSat& sat = rec.sat[i % kClockOrbitSatEntries];
    w.put(sat.id, 6);
    w.put(sat.iod, 8);
    if (orbit) {
      // The nine orbit values go out in threes, each group with its own resolution: 0.821 in the
      // first is sent as 821, -0.0004 in the second as -40.
      for (int k = 0; k < 3; ++k) w.putSigned(sat.orbit[k], 0.001, 20);
      for (int k = 3; k < 6; ++k) w.putSigned(sat.orbit[k], 0.00001, 20);
      for (int k = 6; k < 9; ++k) w.putSigned(sat.orbit[k], 0.0000002, 20);
      w.put(rec.orbitFlag1, 1);
      w.put(rec.orbitFlag2, 1);
    }
    if (clock) {
      w.putSigned(sat.clock[0], 0.001, 20);
      w.putSigned(sat.clock[1], 0.00001, 20);
      w.putSigned(sat.clock[2], 0.0000002, 20);
    }
  }
  return w.bytes();
}

QByteArray ClockOrbitTestEncoder::biasPayload(int type, const BiasRecord& rec, bool moreMessages) {
  const bool glonass = glonassType(type);
  const int n = glonass ? rec.numberOfGlonassSat : rec.numberOfGpsSat;
  const int first = glonass ? kClockOrbitGlonassOffset : 0;
  BitWriter w;
  putHeader(w, type, glonass ? rec.glonassEpochTime : rec.gpsEpochTime, moreMessages, n);
  for (int i = first; i < first + n; ++i) {
    const BiasSat& sat = rec.sat[i % kClockOrbitSatEntries];
    w.put(sat.id, 6);
    w.put(sat.numberOfCodeBiases, 5);
    for (int j = 0; j < sat.numberOfCodeBiases; ++j) {
      const CodeBias& b = sat.biases[j % kMaxCodeBiases];
      w.put(b.type, 5);
      w.putSigned(b.bias, 0.01, 20);
    }
  }
  return w.bytes();
}

QByteArray ClockOrbitTestEncoder::frame(const QByteArray& payload, int reservedBits) {
  QByteArray out;
  out.append(char(0xD3));
  // The length has 10 bits, two of them here below the reserved bits: 300 bytes give 0x01 here and
  // 0x2C in the next byte. A payload may have at most 1023 bytes.
  out.append(char(((reservedBits & 0x3F) << 2) | ((payload.size() >> 8) & 0x03)));
  out.append(char(payload.size() & 0xFF));
  out.append(payload);
  // The checksum covers the three header bytes as well as the payload, so it is taken before its
  // own bytes are appended.
  const unsigned int crc =
      crc24q(reinterpret_cast<const unsigned char*>(out.constData()), static_cast<std::size_t>(out.size()));
  out.append(char((crc >> 16) & 0xFF));
  out.append(char((crc >> 8) & 0xFF));
  out.append(char(crc & 0xFF));
  return out;
}

QByteArray ClockOrbitTestEncoder::otherFrame(int type, int payloadBytes) {
  BitWriter w;
  w.put(type, 12);
  QByteArray payload = w.bytes();
  while (payload.size() < payloadBytes) payload.append(char(0x5A));
  // The 12-bit type needs two bytes, so a smaller size still gives 2.
  payload.truncate(payloadBytes < 2 ? 2 : payloadBytes);
  return frame(payload);
}
