#include "core/zeqTextBuffer.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/cFormat.h"

namespace {

// Precisions written by integer arithmetic; others go through to_chars.
constexpr int kMaxDirectPrecision = 9;
constexpr std::uint64_t kPowers[kMaxDirectPrecision + 1] = {
    1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};

const char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

constexpr std::uint64_t kPowersOf10[20] = {
    1ull, 10ull, 100ull, 1000ull, 10000ull, 100000ull, 1000000ull, 10000000ull, 100000000ull,
    1000000000ull, 10000000000ull, 100000000000ull, 1000000000000ull, 10000000000000ull,
    100000000000000ull, 1000000000000000ull, 10000000000000000ull, 100000000000000000ull,
    1000000000000000000ull, 10000000000000000000ull};

// From the bit length (times log10 2, at most one short) and one compare.
int digitCount(std::uint64_t v) {
  const std::uint64_t w = v | 1;  // 0 has one digit too
  const int t = ((64 - __builtin_clzll(w)) * 1233) >> 12;
  return t + (w >= kPowersOf10[t] ? 1 : 0);
}

// The decimal digits of v, ending just before end; returns the first.
char* writeDigitsBefore(char* end, std::uint64_t v) {
  // Four digits per division of the whole, their two pairs apart from it.
  while (v >= 10000) {
    const unsigned four = unsigned(v % 10000);
    v /= 10000;
    const unsigned low = (four % 100) * 2;
    const unsigned high = (four / 100) * 2;
    end -= 4;
    end[0] = kDigitPairs[high];
    end[1] = kDigitPairs[high + 1];
    end[2] = kDigitPairs[low];
    end[3] = kDigitPairs[low + 1];
  }
  while (v >= 100) {
    const unsigned pair = unsigned(v % 100) * 2;
    v /= 100;
    *--end = kDigitPairs[pair + 1];
    *--end = kDigitPairs[pair];
  }
  if (v >= 10) {
    *--end = kDigitPairs[v * 2 + 1];
    *--end = kDigitPairs[v * 2];
  } else {
    *--end = char('0' + v);
  }
  return end;
}

// count / 10^precision with its decimal point and all precision decimals,
// ending just before end; returns the first character. A constant divisor
// for the precisions the records use.
template <int Precision>
char* writeScaledBefore(char* end, std::uint64_t count) {
  std::uint64_t fraction = count % kPowers[Precision];
  for (int i = 0; i < Precision / 2; ++i) {
    const unsigned pair = unsigned(fraction % 100) * 2;
    fraction /= 100;
    *--end = kDigitPairs[pair + 1];
    *--end = kDigitPairs[pair];
  }
  if (Precision % 2 == 1) *--end = char('0' + fraction);
  if (Precision > 0) *--end = '.';
  return writeDigitsBefore(end, count / kPowers[Precision]);
}

char* writeScaledBefore(char* end, std::uint64_t count, int precision) {
  switch (precision) {
    case 3:
      return writeScaledBefore<3>(end, count);
    case 7:
      return writeScaledBefore<7>(end, count);
    default: {
      std::uint64_t fraction = count % kPowers[precision];
      for (int i = 0; i < precision; ++i, fraction /= 10) *--end = char('0' + fraction % 10);
      if (precision > 0) *--end = '.';
      return writeDigitsBefore(end, count / kPowers[precision]);
    }
  }
}

// |value| * 10^precision rounded to an integer as printf rounds, on the exact
// binary value: to the nearest, a half to the even neighbour. False when
// the magnitude is 2^52 or more, or not finite.
bool scaledMagnitude(double value, int precision, std::uint64_t& count) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  const int exponent = int((bits >> 52) & 0x7FF);
  std::uint64_t mantissa = bits & ((std::uint64_t(1) << 52) - 1);
  if (exponent == 0x7FF) return false;
  int shift = 1074;  // value = mantissa / 2^shift
  if (exponent != 0) {
    mantissa |= std::uint64_t(1) << 52;
    shift = 1075 - exponent;
  }
  if (shift <= 0) return false;
  // mantissa * 10^precision is below 2^83: beyond 84 bits the scaled value
  // is below a quarter.
  if (shift > 84) {
    count = 0;
    return true;
  }
  if (precision <= 3) {
    // Below 2^63 (10^3 < 2^10): the same in 64 bits, and nothing rounds
    // up from a shift of 64 or more.
    const std::uint64_t product = mantissa * kPowers[precision];
    if (shift >= 64) {
      count = 0;
      return true;
    }
    count = product >> shift;
    const std::uint64_t rest = product & ((std::uint64_t(1) << shift) - 1);
    const std::uint64_t half = std::uint64_t(1) << (shift - 1);
    if (rest > half || (rest == half && (count & 1) != 0)) ++count;
    return true;
  }
  using u128 = unsigned __int128;
  const u128 product = u128(mantissa) * kPowers[precision];
  const u128 whole = product >> shift;
  const u128 rest = product - (whole << shift);
  const u128 half = u128(1) << (shift - 1);
  if ((whole >> 64) != 0) return false;
  count = std::uint64_t(whole);
  if (rest > half || (rest == half && (count & 1) != 0)) ++count;
  return true;
}

}  // namespace

void zeqTextBuffer::grow(qsizetype n) {
  qsizetype capacity = storage.size() < 256 ? 256 : storage.size();
  while (capacity - used < n) capacity *= 2;
  storage.resize(capacity);
}

void zeqTextBuffer::appendBlanks(qsizetype n) {
  if (n <= 0) return;
  std::memset(room(n), ' ', std::size_t(n));
  used += n;
}

void zeqTextBuffer::appendFixed(double value, int width, int precision) {
  std::uint64_t count = 0;
  if (precision >= 0 && precision <= kMaxDirectPrecision &&
      scaledMagnitude(value, precision, count)) {
    // Its length first, so that the digits go straight to their place
    // behind blanks written as one block (20 digits, a point and nine
    // decimals at most).
    const bool negative = std::signbit(value);  // "-0.000" as printf writes it
    // Most values leave room in their field: fewer digits than it holds
    // besides the point and the sign (and more than the decimals).
    const int digitRoom = width - 1 - int(negative);
    if (precision > 0 && width <= 32 && digitRoom > precision && digitRoom < 20 &&
        count < kPowersOf10[digitRoom]) {
      char* const p = room(32);
      std::memset(p, ' ', 32);
      char* const end = p + width;
      char* const first = precision == 3   ? writeScaledBefore<3>(end, count)
                          : precision == 7 ? writeScaledBefore<7>(end, count)
                                           : writeScaledBefore(end, count, precision);
      if (negative) first[-1] = '-';
      used += width;
      return;
    }
    const int wholeDigits = digitCount(count) - precision;  // of count / 10^precision
    const int length = int(negative) + (wholeDigits > 1 ? wholeDigits : 1) +
                       (precision > 0 ? precision + 1 : 0);
    const int field = width > length ? width : length;
    char* const p = room(field > 32 ? field : 32);
    if (field <= 32) {
      std::memset(p, ' ', 32);
    } else {
      std::memset(p, ' ', std::size_t(field - length));
    }
    char* const first = writeScaledBefore(p + field, count, precision);
    if (negative) first[-1] = '-';
    used += field;
    return;
  }
  char digits[400];
  const std::to_chars_result r =
      std::to_chars(digits, digits + sizeof(digits), value, std::chars_format::fixed, precision);
  if (r.ec != std::errc()) {
    append(cFormat("%*.*f", width, precision, value));
    return;
  }
  const int length = int(r.ptr - digits);
  appendBlanks(width - length);
  append(digits, length);
}

void zeqTextBuffer::appendInt(int value, int width, bool zeroPad) {
  const bool negative = value < 0;
  const std::uint64_t magnitude =
      negative ? std::uint64_t(-(std::int64_t(value))) : std::uint64_t(value);
  const int digits = digitCount(magnitude);
  const int length = int(negative) + digits;
  const int padding = width > length ? width - length : 0;
  char* p = room(padding + length);
  if (zeroPad) {
    // printf puts the sign before the zeros.
    if (negative) *p++ = '-';
    std::memset(p, '0', std::size_t(padding));
    p += padding;
  } else {
    std::memset(p, ' ', std::size_t(padding));
    p += padding;
    if (negative) *p++ = '-';
  }
  writeDigitsBefore(p + digits, magnitude);
  used += padding + length;
}

QByteArray fixedField(double value, int width, int precision) {
  zeqTextBuffer out;
  out.appendFixed(value, width, precision);
  return out.toByteArray();
}
