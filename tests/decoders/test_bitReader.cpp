// Bit fields read word-wise against the same fields read bit by bit, at
// every width, at every offset and across the end of the block.
#include <QRandomGenerator>
#include <QtTest>
#include <cstdint>
#include <vector>

#include "decoders/common/BitReader.h"

namespace {
// Bit i of the block, most significant bit of each byte first; 0 outside.
unsigned bitAt(const std::vector<unsigned char>& block, std::size_t i) {
  if (i >= block.size() * 8) return 0;
  return (block[i / 8] >> (7 - i % 8)) & 1u;
}

std::uint64_t fieldAt(const std::vector<unsigned char>& block, std::size_t start, unsigned n) {
  std::uint64_t v = 0;
  for (unsigned k = 0; k < n; ++k) v = (v << 1) | bitAt(block, start + k);
  return v;
}
}  // namespace

class TestBitReader : public QObject {
  Q_OBJECT
 private slots:
  void fieldsAsReadBitByBit() {
    QRandomGenerator random(1004);
    for (std::size_t size : {0, 1, 7, 8, 9, 15, 16, 17, 40}) {
      std::vector<unsigned char> block(size);
      for (unsigned char& b : block) b = static_cast<unsigned char>(random.bounded(256));
      const std::size_t bits = size * 8;
      for (std::size_t start = 0; start <= bits + 3; ++start) {
        for (unsigned n = 1; n <= 64; ++n) {
          BitReader r(block.data(), block.size(), start);
          const std::uint64_t got = r.getBits(n);
          QCOMPARE(got, fieldAt(block, start, n));
          QCOMPARE(r.position(), start + n);
          QCOMPARE(r.overrun(), start + n > bits);
          BitReader s(block.data(), block.size(), start);
          const std::uint64_t raw = fieldAt(block, start, n);
          // Sign-extended: every bit above the field copies its first bit.
          const bool negative = (raw >> (n - 1)) & 1;
          const std::uint64_t above = n == 64 ? 0 : ~((std::uint64_t(1) << n) - 1);
          const std::int64_t expected = std::int64_t(negative ? raw | above : raw);
          QCOMPARE(s.getSignedBits(n), expected);
        }
      }
    }
  }

  void consecutiveFieldsOfAMessage() {
    QRandomGenerator random(1012);
    std::vector<unsigned char> block(300);
    for (unsigned char& b : block) b = static_cast<unsigned char>(random.bounded(256));
    BitReader r(block.data(), block.size());
    std::size_t at = 0;
    while (at < block.size() * 8 + 64) {
      const unsigned n = 1 + random.bounded(64);
      QCOMPARE(r.getBits(n), fieldAt(block, at, n));
      at += n;
    }
    QVERIFY(r.overrun());
  }
};

QTEST_GUILESS_MAIN(TestBitReader)
#include "test_bitReader.moc"
