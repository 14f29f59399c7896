/*
 * Cuts packets from the front of a byte buffer and serves bit fields from their data words.
 * readPacket finds a header word, then accepts the packet only when all its bytes are there and
 * every word passes its parity; otherwise no packet is held. The field readers note a read outside
 * the packet in overrun_, which stays set until the next packet or clear().
 */
#include "decoders/rtcm2/RTCM2packet.h"

#include <algorithm>

#include "decoders/common/BitReader.h"

namespace {
constexpr int kWordBytes = 5;
}

void RTCM2packet::clear() {
  word.clear();
  headerWord1 = 0;
  headerWord2 = 0;
  dataWords.clear();
  overrun_ = false;
}

// Needs at least ten bytes in the buffer, which readPacket checks first.
bool RTCM2packet::syncFromString(QByteArray& buffer, int& headerPos) {
  const int size = buffer.size();
  const auto byteAt = [&buffer](int i) { return static_cast<unsigned char>(buffer.at(i)); };
  word.clear();
  for (int i = 0; i < kWordBytes; ++i) word.appendByte(byteAt(i));
  if (atStreamStart_ && word.isHeaderWord()) {
    headerPos = 0;
    return true;
  }
  for (int i = kWordBytes; i < 2 * kWordBytes; ++i) word.appendByte(byteAt(i));
  int i = 2 * kWordBytes;
  while (!word.isHeaderWord() && i < size) word.appendByte(byteAt(i++));
  // Bytes taken beyond the first ten tell how far the window moved: a header found at i = 13 drops
  // 3 bytes and so starts at offset 5. Without a header the last ten bytes stay for the next call.
  const int drop = std::min(i - 2 * kWordBytes, size);
  if (drop > 0) {
    buffer.remove(0, drop);
    atStreamStart_ = false;
  }
  headerPos = kWordBytes;
  return word.isHeaderWord();
}

RTCM2packet::ReadResult RTCM2packet::readPacket(QByteArray& buffer) {
  if (buffer.size() < 2 * kWordBytes) {
    clear();
    return NeedMore;
  }
  int h = 0;
  if (!syncFromString(buffer, h)) {
    clear();
    return NeedMore;
  }
  // Saved now, because reading the next word shifts this one out of the register.
  const std::uint32_t header1 = word.dataValue();

  const auto dropByte = [this, &buffer]() {
    clear();
    buffer.remove(0, 1);
    atStreamStart_ = false;
    return ByteDropped;
  };

  if (buffer.size() < h + 2 * kWordBytes) {
    clear();
    return NeedMore;
  }
  // The register is not cleared between words, since each parity check uses the last two bits of
  // the word before.
  word.readFromString(buffer.constData() + h + kWordBytes, kWordBytes);
  if (!word.parityOk()) return dropByte();
  const std::uint32_t header2 = word.dataValue();

  const int n = static_cast<int>((header2 >> 9) & 0x1F);
  // With h = 5 and n = 4 this asks for 35 bytes, of which 30 are removed once the packet is read.
  if (buffer.size() < h + kWordBytes * (n + 2)) {
    clear();
    return NeedMore;
  }
  std::vector<std::uint32_t> words(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    word.readFromString(buffer.constData() + h + kWordBytes * (i + 2), kWordBytes);
    if (!word.parityOk()) return dropByte();
    words[static_cast<std::size_t>(i)] = word.dataValue();
  }
  headerWord1 = header1;
  headerWord2 = header2;
  dataWords.swap(words);
  overrun_ = false;
  // The packet's last word stays as the word before the next header, whose
  // parity needs its last two bits.
  buffer.remove(0, h + kWordBytes * (n + 1));
  atStreamStart_ = false;
  return PacketRead;
}

std::uint64_t RTCM2packet::field(unsigned start, unsigned n, unsigned maxBits,
                                 bool isSigned) const {
  // The sum is formed in 64 bits so that a large start cannot wrap round and pass the check.
  if (n > maxBits || static_cast<unsigned long long>(start) + n > nDataBits()) {
    overrun_ = true;
    return 0;
  }
  if (n == 0) return 0;
  // Pack the 24 data bits of each word covering the field as three bytes; a
  // field of 64 bits covers four words at most.
  const unsigned firstWord = start / 24;
  // For 38 bits from bit 40, words 1 to 3 are packed and the reader starts 16 bits in.
  const unsigned lastWord = (start + n - 1) / 24;
  unsigned char bytes[3 * 4] = {};
  unsigned count = 0;
  for (unsigned w = firstWord; w <= lastWord && w < dataWords.size() && count < 4; ++w, ++count) {
    // Drops the six parity bits below the data.
    const std::uint32_t d = (dataWords[w] >> 6) & 0xFFFFFF;
    bytes[3 * count] = static_cast<unsigned char>(d >> 16);
    bytes[3 * count + 1] = static_cast<unsigned char>(d >> 8);
    bytes[3 * count + 2] = static_cast<unsigned char>(d);
  }
  BitReader reader(bytes, 3 * count, start - 24 * firstWord);
  return isSigned ? static_cast<std::uint64_t>(reader.getSignedBits(n)) : reader.getBits(n);
}

std::uint32_t RTCM2packet::getUnsignedBits(unsigned start, unsigned n) const {
  return static_cast<std::uint32_t>(field(start, n, 32, false));
}

std::int32_t RTCM2packet::getBits(unsigned start, unsigned n) const {
  return static_cast<std::int32_t>(field(start, n, 32, true));
}

std::int64_t RTCM2packet::getBits64(unsigned start, unsigned n) const {
  return static_cast<std::int64_t>(field(start, n, 64, true));
}
