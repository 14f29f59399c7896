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
}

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
  word.readFromString(buffer.constData() + h + kWordBytes, kWordBytes);
  if (!word.parityOk()) return dropByte();
  const std::uint32_t header2 = word.dataValue();

  const int n = static_cast<int>((header2 >> 9) & 0x1F);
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
  // The packet's last word stays as the word before the next header, whose
  // parity needs its last two bits.
  buffer.remove(0, h + kWordBytes * (n + 1));
  atStreamStart_ = false;
  return PacketRead;
}

std::uint32_t RTCM2packet::field(unsigned start, unsigned n) const {
  // Pack the 24 data bits of each word covering the field as three bytes.
  const unsigned firstWord = start / 24;
  const unsigned lastWord = n == 0 ? firstWord : (start + n - 1) / 24;
  unsigned char bytes[3 * 3] = {};
  unsigned count = 0;
  for (unsigned w = firstWord; w <= lastWord && w < dataWords.size() && count < 3; ++w, ++count) {
    const std::uint32_t d = (dataWords[w] >> 6) & 0xFFFFFF;
    bytes[3 * count] = static_cast<unsigned char>(d >> 16);
    bytes[3 * count + 1] = static_cast<unsigned char>(d >> 8);
    bytes[3 * count + 2] = static_cast<unsigned char>(d);
  }
  return static_cast<std::uint32_t>(extractBits(bytes, 3 * count, start - 24 * firstWord, n));
}

std::uint32_t RTCM2packet::getUnsignedBits(unsigned start, unsigned n) const {
  if (n > 32) throw "Error: can't handle >32 bits in RTCM2packet::getUnsignedBits";
  if (static_cast<unsigned long long>(start) + n > nDataBits())
    throw "Error: Packet too short in RTCM2packet::getUnsignedBits";
  return field(start, n);
}

std::int32_t RTCM2packet::getBits(unsigned start, unsigned n) const {
  if (n > 32) throw "Error: can't handle >32 bits in RTCM2packet::getBits";
  if (static_cast<unsigned long long>(start) + n > nDataBits())
    throw "Error: Packet too short in RTCM2packet::getBits";
  std::uint32_t v = field(start, n);
  if (n == 0) return 0;
  if (n < 32 && (v & (1u << (n - 1)))) v |= ~((1u << n) - 1);
  return static_cast<std::int32_t>(v);
}
