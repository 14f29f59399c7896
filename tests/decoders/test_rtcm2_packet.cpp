// Words, parity and packet framing of RTCM 2 streams.
#include <QtTest>

#include "decoders/rtcm2/RTCM2packet.h"
#include "decoders/rtcm2/RTCM2word.h"
#include "support/Rtcm2TestEncoder.h"

namespace {

// Both data words are filled completely, so bit 24 is the first bit of 0x123456 and bit 47 the
// last bit of the packet.
Rtcm2Bits twoWords() {
  Rtcm2Bits bits;
  bits.add(0xABCDEF, 24).add(0x123456, 24);
  return bits;
}

// Test rows store these as int, which QFETCH can handle without registering the enum as a
// metatype.
enum Reader { Unsigned, Signed, Signed64 };

// Widening to qint64 lets one value column serve all three readers: unsigned values above 2^31
// stay positive and signed ones keep their sign.
qint64 field(const RTCM2packet& p, int reader, unsigned start, unsigned n) {
  if (reader == Signed64) return p.getBits64(start, n);
  if (reader == Signed) return p.getBits(start, n);
  return p.getUnsignedBits(start, n);
}

}  // namespace

// Each test makes its own encoder, because the encoder carries parity state from word to word;
// words of one stream must therefore come from the same encoder, in sending order.
class TestRtcm2Packet : public QObject {
  Q_OBJECT

 private slots:
  // Bit 6 alone decides: 0x40 to 0x7F and 0xC0 to 0xFF are taken, all others are refused.
  void byteTaking_data() {
    QTest::addColumn<int>("byte");
    QTest::addColumn<bool>("taken");
    QTest::newRow("0x40") << 0x40 << true;
    QTest::newRow("0x7F") << 0x7F << true;
    QTest::newRow("0xC0 (bit 7 ignored)") << 0xC0 << true;
    QTest::newRow("0xFF") << 0xFF << true;
    QTest::newRow("0x00") << 0x00 << false;
    QTest::newRow("0x3F") << 0x3F << false;
    QTest::newRow("0x80") << 0x80 << false;
    QTest::newRow("0xBF") << 0xBF << false;
  }
  void byteTaking() {
    QFETCH(int, byte);
    QFETCH(bool, taken);
    RTCM2word w;
    // A non-zero start value makes both outcomes visible: a taken byte shifts it left by six, a
    // refused one leaves it alone.
    w.bits = 0x12345678;
    w.appendByte(static_cast<unsigned char>(byte));
    if (taken) {
      // The bits of a byte arrive lowest first, so bit 0 of the byte becomes bit 5 of the six new
      // bits. A byte 0x41 would add 100000 in binary.
      unsigned six = 0;
      for (int b = 0; b < 6; ++b)
        if (byte & (1 << b)) six |= 1u << (5 - b);
      QCOMPARE(w.bits, (0x12345678u << 6) | six);
    } else {
      QCOMPARE(w.bits, 0x12345678u);
    }
  }

  // Parity bits worked out by hand from the navigation-message equations.
  void parityBits_data() {
    QTest::addColumn<unsigned>("previous");  // D29*, D30*
    QTest::addColumn<unsigned>("sent");      // transmitted d1..d24
    QTest::addColumn<unsigned>("parity");    // D25..D30
    QTest::newRow("all zero") << 0u << 0x000000u << 0x00u;
    // d1 is sent first and sits in the top bit of the 24, hence 0x800000; d24 is the lowest bit.
    QTest::newRow("d1 only") << 0u << 0x800000u << 0x2Au;
    QTest::newRow("d24 only") << 0u << 0x000001u << 0x13u;
    QTest::newRow("D29* only") << 2u << 0x000000u << 0x29u;
    // D30* set: the data were sent complemented, so all ones carry zeros.
    QTest::newRow("D30* with complemented zeros") << 1u << 0xFFFFFFu << 0x16u;
    // Parity is linear, so the two single-bit results combine by XOR: 0x2A ^ 0x13 = 0x39.
    QTest::newRow("d1 and d24") << 0u << 0x800001u << (0x2Au ^ 0x13u);
  }
  void parityBits() {
    QFETCH(unsigned, previous);
    QFETCH(unsigned, sent);
    QFETCH(unsigned, parity);
    RTCM2word w;
    // RTCM2word keeps the last two bits of the previous word in bits 31 and 30, the 24 data bits
    // below them and the parity in the low six.
    w.bits = (previous << 30) | (sent << 6) | parity;
    QVERIFY(w.parityOk());
    // Flipping any one of the 30 bits of the word itself must break the parity, and a broken word
    // must give 0 as its data. The two bits of the previous word are left as they are.
    for (unsigned bit = 0; bit < 30; ++bit) {
      RTCM2word broken;
      broken.bits = w.bits ^ (1u << bit);
      QVERIFY2(!broken.parityOk(), qPrintable(QString("bit %1 flipped").arg(bit)));
      QCOMPARE(broken.dataValue(), 0u);
    }
    // Undoes the complement that a set D30* causes: 0xFFFFFF as sent stands for 0x000000.
    const std::uint32_t source = (previous & 1u) ? (~sent & 0xFFFFFF) : sent;
    // Holding the encoder to the same hand-made table keeps the other tests meaningful; otherwise
    // encoder and decoder could agree on the same mistake.
    QCOMPARE(Rtcm2TestEncoder::parity(source, previous & 2u, previous & 1u), parity);
    // The data come back uncomplemented, while the six parity bits stay as received.
    QCOMPARE(w.dataValue(), (source << 6) | parity);
  }

  void complementedHeaderIsFound_data() {
    QTest::addColumn<bool>("d30");
    QTest::newRow("plain") << false;
    QTest::newRow("complemented") << true;
  }
  // With d30 set the lead word ends in a 1, so the header goes out complemented. Searching for the
  // plain bit pattern alone would miss it.
  void complementedHeaderIsFound() {
    QFETCH(bool, d30);
    Rtcm2TestEncoder enc;
    QByteArray buf = enc.leadWord(d30);
    buf += enc.packet(3, 4966, Rtcm2Bits().add(0x00F00F, 24), 205, 3);
    RTCM2packet p;
    QCOMPARE(p.readPacket(buf), RTCM2packet::PacketRead);
    QVERIFY(p.isValid());
    QCOMPARE(p.messageType(), 3);
    QCOMPARE(p.modifiedZCount(), 4966u);
    QCOMPARE(p.nDataWords(), 1u);
    QCOMPARE(p.getUnsignedBits(0, 24), 0x00F00Fu);
    // 20 bytes went in and 15 are used up. The next header's parity needs the final two bits of
    // this word, so it must not be removed with the packet.
    QCOMPARE(buf.size(), 5);  // the last word waits for the next header
  }

  void flippedHeaderBitIsNotFound() {
    Rtcm2TestEncoder enc;
    QByteArray buf = enc.leadWord(true);
    buf += enc.packet(3, 100, Rtcm2Bits().add(1, 24));
    // Byte 7 lies inside the first header word, which covers bytes 5 to 9. Bit 2 is flipped
    // because the byte is still taken as data with bit 6 intact, so it is the parity that must
    // fail.
    buf[7] = static_cast<char>(buf[7] ^ 0x04);
    RTCM2packet p;
    p.readPacket(buf);
    QVERIFY(!p.isValid());
  }

  void nineBytesStayUntouched() {
    Rtcm2TestEncoder enc;
    QByteArray buf = enc.leadWord(false);
    buf += enc.packet(1, 5, Rtcm2Bits());
    // The lead word and four header bytes are one byte short of two words. Nothing may be consumed
    // yet, since these bytes can still become a header.
    buf = buf.left(9);
    const QByteArray before = buf;
    RTCM2packet p;
    QCOMPARE(p.readPacket(buf), RTCM2packet::NeedMore);
    QVERIFY(!p.isValid());
    QCOMPARE(buf, before);
  }

  // The packet arrives a chunk at a time, the header split between chunks.
  void packetSplitAcrossCalls_data() {
    QTest::addColumn<int>("cut");
    // Cuts count from the lead word: it takes bytes 0 to 4, the header 5 to 14 and the data 15 to
    // 29, so 29 leaves out just the last byte.
    QTest::newRow("inside header word 1") << 7;
    QTest::newRow("inside header word 2") << 12;
    QTest::newRow("inside the data") << 22;
    QTest::newRow("one byte short") << 29;
  }
  void packetSplitAcrossCalls() {
    QFETCH(int, cut);
    Rtcm2TestEncoder enc;
    QByteArray whole = enc.word(0x3C3C3C);
    whole += enc.word(0x111111);
    whole += enc.packet(18, 77, twoWords().add(7, 24));
    // noise word, lead word, header, header, three data words
    QByteArray buf = whole.left(cut + 5);
    RTCM2packet p;
    QCOMPARE(p.readPacket(buf), RTCM2packet::NeedMore);
    QVERIFY(!p.isValid());
    // nothing from the word ahead of the header on is lost
    QVERIFY(buf.endsWith(whole.mid(5, cut)));
    // The buffer is extended, not rebuilt, as a caller reading from a stream would do. Any byte
    // lost in the first call would make the second one fail.
    buf += whole.mid(cut + 5);
    QCOMPARE(p.readPacket(buf), RTCM2packet::PacketRead);
    QCOMPARE(p.messageType(), 18);
    QCOMPARE(p.nDataWords(), 3u);
    // The third data word starts at bit 48, so this also shows that the part received late is in
    // place.
    QCOMPARE(p.getUnsignedBits(48, 24), 7u);
  }

  void zeroDataWordsAndBackToBack() {
    Rtcm2TestEncoder enc;
    QByteArray buf = enc.leadWord(false);
    buf += enc.packet(1, 10, Rtcm2Bits());
    buf += enc.packet(31, 11, Rtcm2Bits().add(0x654321, 24));
    const int total = buf.size();
    RTCM2packet p;
    QCOMPARE(p.readPacket(buf), RTCM2packet::PacketRead);
    QCOMPARE(p.messageType(), 1);
    QCOMPARE(p.nDataWords(), 0u);
    // The lead word and the first header word are gone, 10 bytes. The second header word is the
    // last word of this packet and stays to serve as lead word for the next.
    QCOMPARE(buf.size(), total - 10);
    QCOMPARE(p.readPacket(buf), RTCM2packet::PacketRead);
    QCOMPARE(p.messageType(), 31);
    QCOMPARE(p.getUnsignedBits(0, 24), 0x654321u);
    // Just the last word, five bytes, is left, and it must not be reported as another packet.
    QCOMPARE(p.readPacket(buf), RTCM2packet::NeedMore);
  }

  // A recording that starts right on a header keeps its first packet.
  void headerAtStreamStart() {
    Rtcm2TestEncoder enc;
    QByteArray buf = enc.packet(3, 42, Rtcm2Bits().add(0x0F0F0F, 24));
    buf += enc.packet(1, 43, Rtcm2Bits());
    RTCM2packet p;
    QCOMPARE(p.readPacket(buf), RTCM2packet::PacketRead);
    QCOMPARE(p.messageType(), 3);
    QCOMPARE(p.modifiedZCount(), 42u);
    QCOMPARE(p.readPacket(buf), RTCM2packet::PacketRead);
    QCOMPARE(p.messageType(), 1);
  }

  void badDataWordDropsOneByte() {
    Rtcm2TestEncoder enc;
    QByteArray buf = enc.leadWord(false);
    buf += enc.packet(18, 1, twoWords().add(3, 24));
    // Byte 17 is in the first data word, bytes 15 to 19. The header is intact, so the failure
    // shows up only once the data are checked.
    buf[17] = static_cast<char>(buf[17] ^ 0x01);
    const int total = buf.size();
    RTCM2packet p;
    QCOMPARE(p.readPacket(buf), RTCM2packet::ByteDropped);
    QVERIFY(!p.isValid());
    // Only one byte goes, not the whole supposed packet: the header may have been a chance match,
    // and a real one may start within these bytes.
    QCOMPARE(buf.size(), total - 1);
  }

  void noiseKeepsLastTenBytes() {
    QByteArray buf;
    // Each byte carries six zero bits, and an all-zero word has correct parity, as the first
    // parity row shows. Parity alone would not turn this noise away.
    for (int i = 0; i < 200; ++i) buf.append(static_cast<char>(0x40));
    RTCM2packet p;
    QCOMPARE(p.readPacket(buf), RTCM2packet::NeedMore);
    // Ten bytes are two words, enough to keep a lead word and a header that has only begun to
    // arrive; everything older goes, so noise cannot make the buffer grow.
    QCOMPARE(buf.size(), 10);
  }

  void fields_data() {
    QTest::addColumn<bool>("isSigned");
    QTest::addColumn<unsigned>("start");
    QTest::addColumn<unsigned>("n");
    QTest::addColumn<qint64>("value");
    QTest::newRow("first word") << false << 0u << 24u << qint64(0xABCDEF);
    // Bits 20 to 27 are the last four of 0xABCDEF and the first four of 0x123456: F and 1. Parity
    // bits between the words must not show up in the field.
    QTest::newRow("across words") << false << 20u << 8u << qint64(0xF1);
    QTest::newRow("32 across words") << false << 8u << 32u << qint64(0xCDEF1234);
    // 0xAB is 171, and 171 - 256 = -85.
    QTest::newRow("signed byte 0xAB") << true << 0u << 8u << qint64(-85);
    QTest::newRow("signed positive") << true << 24u << 8u << qint64(0x12);
    QTest::newRow("signed 32") << true << 8u << 32u << qint64(std::int32_t(0xCDEF1234u));
    // A field may end exactly on the packet's last bit; 0x123456 is even, so that bit is 0.
    QTest::newRow("last bit") << false << 47u << 1u << qint64(0);
  }
  void fields() {
    QFETCH(bool, isSigned);
    QFETCH(unsigned, start);
    QFETCH(unsigned, n);
    QFETCH(qint64, value);
    Rtcm2TestEncoder enc;
    // The header is sent complemented here, so the fields also prove that complemented words are
    // restored before they are stored.
    QByteArray buf = enc.leadWord(true);
    buf += enc.packet(31, 0, twoWords());
    RTCM2packet p;
    QCOMPARE(p.readPacket(buf), RTCM2packet::PacketRead);
    if (isSigned)
      QCOMPARE(qint64(p.getBits(start, n)), value);
    else
      QCOMPARE(qint64(p.getUnsignedBits(start, n)), value);
  }

  void getBitsOfAllOnesByte() {
    Rtcm2TestEncoder enc;
    QByteArray buf = enc.leadWord(false);
    buf += enc.packet(31, 0, Rtcm2Bits().add(0xFF, 8));
    RTCM2packet p;
    QCOMPARE(p.readPacket(buf), RTCM2packet::PacketRead);
    QCOMPARE(p.getBits(0, 8), -1);
  }

  // Fields of more than 32 bits: sign-extended from their first bit, across
  // up to four data words.
  void longFields_data() {
    QTest::addColumn<unsigned>("start");
    QTest::addColumn<unsigned>("n");
    QTest::addColumn<qint64>("value");
    // Data words 0xABCDEF 0x123456 0x789ABC 0xFFFFFF.
    QTest::newRow("38 negative") << 0u << 38u
                                 << ((qint64(0xABCDEF) << 14 | 0x123456 >> 10) - (qint64(1) << 38));
    QTest::newRow("38 positive") << 24u << 38u << (qint64(0x123456) << 14 | 0x789ABC >> 10);
    // From bit 10 the four words supply 14 + 24 + 24 + 2 = 64 bits, with a leading 0.
    QTest::newRow("64 over four words") << 10u << 64u
                                        << (qint64(0xABCDEF & 0x3FFF) << 50 | qint64(0x123456) << 26 |
                                            qint64(0x789ABC) << 2 | 0xFFFFFF >> 22);
    // Skipping the byte 0xAB leaves 16 + 24 + 24 = 64 bits with the leading bit set, so the value
    // is negative without any further extension.
    QTest::newRow("64 negative") << 8u << 64u
                                 << qint64(0xCDEF123456789ABCULL);
    QTest::newRow("8 as the short reader") << 0u << 8u << qint64(-85);
    QTest::newRow("minus one") << 72u << 24u << qint64(-1);
  }
  void longFields() {
    QFETCH(unsigned, start);
    QFETCH(unsigned, n);
    QFETCH(qint64, value);
    Rtcm2TestEncoder enc;
    QByteArray buf = enc.leadWord(false);
    buf += enc.packet(24, 0,
                      Rtcm2Bits().add(0xABCDEF, 24).add(0x123456, 24).add(0x789ABC, 24).add(0xFFFFFF, 24));
    RTCM2packet p;
    QCOMPARE(p.readPacket(buf), RTCM2packet::PacketRead);
    QCOMPARE(qint64(p.getBits64(start, n)), value);
  }

  // A field beyond the packet reads as 0 and marks it; the next packet
  // read starts unmarked.
  void fieldOutsidePacketOverruns_data() {
    QTest::addColumn<int>("reader");
    QTest::addColumn<unsigned>("start");
    QTest::addColumn<unsigned>("n");
    QTest::addColumn<bool>("overrun");
    QTest::addColumn<qint64>("value");
    QTest::newRow("unsigned too long") << int(Unsigned) << 0u << 32u << true << qint64(0);
    // Bits 20 to 24 of a 24-bit packet: one bit too many is enough to lose the whole field.
    QTest::newRow("signed too long") << int(Signed) << 20u << 5u << true << qint64(0);
    QTest::newRow("unsigned 33") << int(Unsigned) << 0u << 33u << true << qint64(0);
    QTest::newRow("signed 33") << int(Signed) << 0u << 33u << true << qint64(0);
    // 0xFFFFFFF0 + 20 wraps to 4 in 32 bits, so a check on the plain sum would take this field as
    // lying inside the packet.
    QTest::newRow("start overflows") << int(Unsigned) << 0xFFFFFFF0u << 20u << true << qint64(0);
    QTest::newRow("fits") << int(Unsigned) << 0u << 24u << false << qint64(0x7);
    QTest::newRow("64-bit reader too long") << int(Signed64) << 0u << 38u << true << qint64(0);
    QTest::newRow("64-bit reader 65") << int(Signed64) << 0u << 65u << true << qint64(0);
    QTest::newRow("64-bit reader fits") << int(Signed64) << 0u << 24u << false << qint64(0x7);
  }
  void fieldOutsidePacketOverruns() {
    QFETCH(int, reader);
    QFETCH(unsigned, start);
    QFETCH(unsigned, n);
    QFETCH(bool, overrun);
    QFETCH(qint64, value);
    Rtcm2TestEncoder enc;
    QByteArray buf = enc.leadWord(false);
    buf += enc.packet(31, 0, Rtcm2Bits().add(0x7, 24));
    buf += enc.packet(31, 1, Rtcm2Bits().add(0x5, 24));
    RTCM2packet p;
    QCOMPARE(p.readPacket(buf), RTCM2packet::PacketRead);
    QCOMPARE(field(p, reader, start, n), value);
    QCOMPARE(p.overrun(), overrun);
    // A good read after a bad one returns its value but does not clear the mark. A message decoder
    // can thus read all its fields and ask overrun once at the end.
    QCOMPARE(field(p, Unsigned, 0, 24), qint64(0x7));
    QCOMPARE(p.overrun(), overrun);
    QCOMPARE(p.readPacket(buf), RTCM2packet::PacketRead);
    // Reading the next packet resets the mark, so one short message does not spoil those after it.
    QVERIFY(!p.overrun());
    QCOMPARE(field(p, Unsigned, 0, 24), qint64(0x5));
  }
};

QTEST_APPLESS_MAIN(TestRtcm2Packet)
#include "test_rtcm2_packet.moc"
