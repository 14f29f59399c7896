// Numbers written by the text buffer against printf's own text in the C
// locale, character for character: every record field is built this way.
#include <QRandomGenerator>
#include <QtTest>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "core/cFormat.h"
#include "core/zeqTextBuffer.h"

namespace {

// A fresh buffer for each value, so the result is this one number and nothing before it.
QByteArray fixed(double v, int width, int precision) {
  zeqTextBuffer out;
  out.appendFixed(v, width, precision);
  return out.toByteArray();
}

QByteArray integer(int v, int width, bool zeroPad) {
  zeqTextBuffer out;
  out.appendInt(v, width, zeroPad);
  return out.toByteArray();
}

// The asterisks take width and precision from the arguments: 14 and 3 act as "%14.3f".
QByteArray printfFixed(double v, int width, int precision) {
  return cFormat("%*.*f", width, precision, v);
}

// The fields the records use, and a few beside them.
struct Field {
  int width, precision;
};
// The width is a minimum. {0, 3} never pads, {1, 0} writes no decimal point, and {14, 12}
// overflows from 10 upwards, where two digits, the point and twelve places need 15 characters.
const Field kFields[] = {{14, 3}, {14, 7}, {10, 7}, {0, 3}, {1, 0}, {5, 1}, {20, 9}, {14, 12}};

const double kInf = std::numeric_limits<double>::infinity();
const double kNan = std::numeric_limits<double>::quiet_NaN();

std::vector<double> edgeValues() {
  // Signed zeros, infinities, NaN and the smallest subnormal stand beside values at the limits of
  // the fields. 9999999999.9995 is one: with three places it fills 14 characters, or takes 15 if
  // rounding carries into an eleventh digit. -0.0001 must keep its sign as -0.000. From 2^52
  // upwards a double has no fraction left.
  std::vector<double> v = {0.0, -0.0, kInf, -kInf, kNan, -kNan, 5e-324, -5e-324, DBL_MIN,
                           DBL_MAX, -DBL_MAX, 1e15, -1e15, 0x1p52, 0x1p52 - 0.5, 0x1p53, 1e20,
                           1e300, -1e12, 9999999999.9995, -999999999.9995, 0.0005, 0.0015,
                           -0.0005, -0.0001, 0.00049999999999999, 1.0005, 20200000.0065,
                           106151716.7155, 299792.458, 604799.999, 604800.0, 59.9999999,
                           0.00000005, 0.00000015, -0.00000005};
  // The neighbouring doubles towards zero, to test both limits one smallest step further in.
  v.push_back(std::nextafter(9999999999.9995, 0.0));
  v.push_back(std::nextafter(-999999999.9995, 0.0));
  // Exact halves at the rounding digit: odd multiples of 2^-(p+1) for
  // precision p (odd/16 for three places, odd/256 for seven).
  for (int p : {0, 1, 3, 7, 9}) {
    // For p = 3 the step is 0.0625, midway between 0.062 and 0.063, so the result depends on how
    // the tie is broken.
    const double step = std::ldexp(1.0, -(p + 1));
    for (int odd = 1; odd < 64; odd += 2) {
      for (double whole : {0.0, 1.0, 2.0, 20000000.0, 123456789.0, 604799.0}) {
        // The sums are exact: 123456789 needs 27 bits and the finest step ten more, well within
        // the 53 of a double. Rounding here would destroy the tie.
        v.push_back(whole + odd * step);
        v.push_back(-(whole + odd * step));
      }
    }
  }
  return v;
}

}  // namespace

class TestTextBuffer : public QObject {
  Q_OBJECT
 private slots:
  void fixedEdgeValuesAsPrintf() {
    for (double v : edgeValues()) {
      for (const Field& f : kFields) {
        QCOMPARE(fixed(v, f.width, f.precision), printfFixed(v, f.width, f.precision));
      }
    }
  }

  void fixedRandomValuesAsPrintf_data() {
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<double>("step");  // 0: any double in the range
    QTest::newRow("pseudorange, cm") << 19e6 << 26e6 << 0.02;
    QTest::newRow("pseudorange, any") << 19e6 << 26e6 << 0.0;
    QTest::newRow("phase cycles") << -2e8 << 2e8 << 0.0;
    QTest::newRow("strength, quarter dB-Hz") << 0.0 << 64.0 << 0.25;
    QTest::newRow("seconds of week, ms") << 0.0 << 604800.0 << 0.001;
    QTest::newRow("seconds of minute") << 0.0 << 60.0 << 0.0;
    QTest::newRow("around the field's limit") << 9.9e9 << 1.01e10 << 0.0;
    QTest::newRow("negative limit") << -1.01e9 << -0.99e9 << 0.0;
    QTest::newRow("tiny") << -1e-3 << 1e-3 << 0.0;
  }
  void fixedRandomValuesAsPrintf() {
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(double, step);
    // A fixed seed draws the same values in each run, so a failure can be repeated.
    QRandomGenerator random(20110301);
    for (int i = 0; i < 20000; ++i) {
      double v = low + (high - low) * random.generateDouble();
      // Moves the value onto the grid of the step: with 0.02, 20200000.013 becomes 20200000.02.
      // Such decimals are mostly not exact in binary.
      if (step > 0) v = std::round(v / step) * step;
      for (const Field& f : kFields) {
        QCOMPARE(fixed(v, f.width, f.precision), printfFixed(v, f.width, f.precision));
      }
    }
  }

  void fixedAnyBitPatternAsPrintf() {
    QRandomGenerator random(1625);
    for (int i = 0; i < 50000; ++i) {
      const quint64 bits = random.generate64();
      double v;
      // Copying the bytes reinterprets the bits without breaking the aliasing rules.
      std::memcpy(&v, &bits, sizeof(v));
      // Every mantissa, at magnitudes from 2^-40 to 2^60.
      int ignored = 0;
      // The draw gives -40 to 59. frexp() leaves a mantissa of at least 0.5 and below 1, which
      // ldexp() then scales by that power of two. Infinities and NaN are passed on unscaled.
      const int exponent = int(random.bounded(100)) - 40;
      const double scaled = std::isfinite(v) ? std::ldexp(std::frexp(v, &ignored), exponent) : v;
      for (const Field& f : {kFields[0], kFields[1], kFields[2]}) {
        QCOMPARE(fixed(scaled, f.width, f.precision), printfFixed(scaled, f.width, f.precision));
      }
    }
  }

  void integersAsPrintf() {
    // The lengths change at 9/10, 99/100 and so on. INT_MIN is the value whose negation does not
    // fit an int.
    std::vector<int> values = {0, 1, -1, 9, 10, 99, 100, -99, -100, 999, 1000, 9999, 10000, 2011,
                               604800, INT_MAX, INT_MIN, INT_MIN + 1};
    QRandomGenerator random(7);
    for (int i = 0; i < 2000; ++i) values.push_back(int(random.generate()));
    for (int v : values) {
      for (int width : {0, 1, 2, 3, 4, 12}) {
        QCOMPARE(integer(v, width, false), cFormat("%*d", width, v));
        // Zeros go between sign and digits: -1 at width 4 is "-001".
        QCOMPARE(integer(v, width, true), cFormat("%0*d", width, v));
      }
    }
  }

  void piecesFollowEachOther() {
    zeqTextBuffer out;
    QByteArray expected;
    // The rounds add up to 89,999 characters, so the text has to survive the growth of the buffer.
    for (int i = 0; i < 5000; ++i) {
      out.appendFixed(i * 1.25, 14, 3);
      out.append('|');
      out.appendBlanks(i % 3);
      out.append("ab", 2);
      expected += cFormat("%14.3f|", i * 1.25) + QByteArray(i % 3, ' ') + "ab";
    }
    QCOMPARE(out.toByteArray(), expected);
    out.truncate(3);
    QCOMPARE(out.toByteArray(), expected.left(3));
    out.clear();
    QVERIFY(out.isEmpty());
    // A cleared buffer must take new text from its start, here a value without digits that is
    // still padded to 14.
    out.appendFixed(kInf, 14, 3);
    QCOMPARE(out.toByteArray(), cFormat("%14.3f", kInf));
  }
};

QTEST_GUILESS_MAIN(TestTextBuffer)
#include "test_textBuffer.moc"
