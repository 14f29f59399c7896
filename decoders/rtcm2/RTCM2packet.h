#ifndef ZEQ_RTCM2PACKET_H
#define ZEQ_RTCM2PACKET_H

#include <QByteArray>
#include <cstdint>
#include <vector>

#include "decoders/rtcm2/RTCM2word.h"

// One RTCM 2 packet (two header words, up to 31 data words) taken from the
// front of the decoder's byte buffer.
class RTCM2packet {
 public:
  // What readPacket did with the buffer when it produced no packet.
  enum ReadResult {
    PacketRead,   // a packet is held
    NeedMore,     // no complete packet; nothing more can be taken now
    ByteDropped,  // a word failed its parity: one byte dropped, search again
  };

  RTCM2packet() = default;

  ReadResult readPacket(QByteArray& buffer);
  void clear();
  bool isValid() const { return headerWord1 != 0; }

  int messageType() const { return static_cast<int>((headerWord1 >> 16) & 0x3F); }
  unsigned modifiedZCount() const { return (headerWord2 >> 17) & 0x1FFF; }
  unsigned nDataWords() const { return (headerWord2 >> 9) & 0x1F; }
  // Number of data bits held (24 per data word).
  unsigned nDataBits() const { return 24u * static_cast<unsigned>(dataWords.size()); }

  // Bit fields of the data words, bit 0 = first bit of data word 1. A field
  // outside the packet, or wider than its reader, reads as 0 and marks the
  // packet as overrun (as the bit reader does), so that a message can drop
  // what it read.
  std::uint32_t getUnsignedBits(unsigned start, unsigned n) const;
  std::int32_t getBits(unsigned start, unsigned n) const;
  // Two's-complement field of up to 64 bits (the 38-bit coordinates).
  std::int64_t getBits64(unsigned start, unsigned n) const;
  // A field of this packet lay outside it; cleared by each packet read.
  bool overrun() const { return overrun_; }

  RTCM2word word;
  std::uint32_t headerWord1 = 0;
  std::uint32_t headerWord2 = 0;
  std::vector<std::uint32_t> dataWords;

 private:
  // Finds a header; its offset in the buffer is 5 (after the word before it)
  // or 0 for a header at the very start of the stream.
  bool syncFromString(QByteArray& buffer, int& headerPos);
  // Checks the field against the packet and reads it unsigned or
  // sign-extended.
  std::uint64_t field(unsigned start, unsigned n, unsigned maxBits, bool isSigned) const;

  // Until the first bytes are consumed the buffer front is the start of the
  // stream, where a header may come without a word before it.
  bool atStreamStart_ = true;
  // Set by the const field readers: a read state, like the bit reader's.
  mutable bool overrun_ = false;
};

#endif
