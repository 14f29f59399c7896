#ifndef ZEQ_RTCM2WORD_H
#define ZEQ_RTCM2WORD_H

#include <QByteArray>
#include <cstdint>

// 32-bit shift register for RTCM 2 30-bit words sent as 6-of-8 bytes.
// Bits 29..0 hold the current word (bit 29 first sent), bits 31 and 30 the
// last two bits (D29*, D30*) of the word before it.
class RTCM2word {
 public:
  RTCM2word() = default;

  void appendByte(unsigned char byte);
  bool parityOk() const;
  // The word with its data bits restored, 0 when the parity fails.
  std::uint32_t dataValue() const;
  bool isHeaderWord() const;
  void clear() { bits = 0; }
  // Shifts in the first five bytes (nothing when there are fewer).
  void readFromString(const QByteArray& buf);
  void readFromString(const char* data, int size);

  std::uint32_t bits = 0;
};

#endif
