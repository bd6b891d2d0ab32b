// MBF conversions through the working real.
#include "support/mbf.h"

#include <bit>
#include <cmath>

#include "support/numbers.h"
#include "support/runtime.h"

namespace support {

namespace {

// Two paths meet in Real48: the BASIC forms reach it by moving bytes, while doubles reach it
// through from_double and value(), which take apart and rebuild exponent and mantissa. Arithmetic
// goes out to double and back, so a sum is rounded to 40 bits again, and storing it in four bytes
// then cuts it further. Integer reads differ in their range rule: mbf_to_long answers 0, while
// trunc_long, used by mbf_add and mbf_double_to_long, ends in runtime_error.
constexpr double kTwo31 = 2147483648.0;

// Powers of two and exponents taken from the bits of a double, not from the
// maths library: the door then loads one shared library fewer at each start.
// 2^n, exactly, for -1022 <= n <= 1023.
double pow2(int n) { return std::bit_cast<double>(static_cast<std::uint64_t>(n + 1023) << 52); }

// The integer part of a real as a signed 32-bit number; beyond it the
// floating point overflow of the run time.
std::int32_t trunc_long(const Real48& r) {
  double t = whole_part(r.value());
  if (t >= kTwo31 || t <= -kTwo31) runtime_error(kRuntimeFloatOverflow, "real to integer overflow");
  return static_cast<std::int32_t>(t);
}

}  // namespace

Real48 Real48::from_double(double v) {
  Real48 r;
  if (std::isnan(v) || std::isinf(v)) runtime_error(kRuntimeFloatOverflow, "real overflow");
  if (v == 0.0) return r;
  // |v| = f * 2^e, 0.5 <= f < 1; a subnormal |v| is far below the smallest real.
  auto raw = std::bit_cast<std::uint64_t>(std::fabs(v));
  int biased = static_cast<int>(raw >> 52);
  if (biased == 0) return r;                          // underflow: 0
  int e = biased - 1022;
  double f = std::bit_cast<double>((raw & ((1ULL << 52) - 1)) | (1022ULL << 52));
  // The 40-bit mantissa rounded to nearest, ties to even: 2^39 <= f * 2^40 < 2^40,
  // so adding and taking away 2^52 leaves no fraction bit.
  double m = (f * pow2(40) + 0x1p52) - 0x1p52;
  if (m >= 1099511627776.0) {                         // rounded up to 2^40
    m = 549755813888.0;
    ++e;
  }
  int exponent = e + 128;                             // value = 1.xxx * 2^(e-1), bias 129
  if (exponent < 1) return r;                         // underflow: 0
  if (exponent > 255) runtime_error(kRuntimeFloatOverflow, "real overflow");
  auto bits = static_cast<std::uint64_t>(m);
  r.bytes[0] = static_cast<std::uint8_t>(exponent);
  for (int i = 1; i <= 5; ++i) r.bytes[i] = static_cast<std::uint8_t>(bits >> (8 * (i - 1)));
  r.bytes[5] = static_cast<std::uint8_t>((r.bytes[5] & 0x7F) | (v < 0 ? 0x80 : 0));
  return r;
}

double Real48::value() const {
  if (bytes[0] == 0) return 0.0;
  std::uint64_t m = (1ULL << 39) | (static_cast<std::uint64_t>(bytes[5] & 0x7F) << 32);
  for (int i = 1; i <= 4; ++i) m |= static_cast<std::uint64_t>(bytes[i]) << (8 * (i - 1));
  double v = static_cast<double>(m) * pow2(bytes[0] - 168);
  return (bytes[5] & 0x80) ? -v : v;
}

Real48 operator+(const Real48& a, const Real48& b) { return Real48::from_double(a.value() + b.value()); }

Real48 mbf_to_real(const std::uint8_t* m4) {
  Real48 r;
  r.bytes = {m4[3], 0, 0, m4[0], m4[1], m4[2]};
  return r;
}

void real_to_mbf(const Real48& r, std::uint8_t* m4) {
  m4[0] = r.bytes[3];
  m4[1] = r.bytes[4];
  m4[2] = r.bytes[5];
  m4[3] = r.bytes[0];
}

MbfSingle real_to_mbf(const Real48& r) {
  MbfSingle m;
  real_to_mbf(r, m.data());
  return m;
}

Real48 mbf_double_to_real(const std::uint8_t* m8) {
  Real48 r;
  r.bytes = {m8[7], m8[2], m8[3], m8[4], m8[5], m8[6]};
  return r;
}

std::int32_t mbf_to_long(const std::uint8_t* m4) {
  double t = whole_part(mbf_to_real(m4).value());
  if (t < -2147483646.0 || t > 2147483647.0) return 0;
  return static_cast<std::int32_t>(t);
}

void long_to_mbf(std::int32_t n, std::uint8_t* m4) { real_to_mbf(Real48(n), m4); }

void mbf_add(std::uint8_t* m4, const Real48& d) {
  // The stored fraction is dropped before the sum but d keeps its own: 2.75 plus 0.5 stores 2.5.
  Real48 whole(trunc_long(mbf_to_real(m4)));
  real_to_mbf(whole + d, m4);
}

ShortStr<10> mbf_str(const std::uint8_t* m4) { return real_str(mbf_to_real(m4), 0, 0); }

std::int32_t mbf_double_to_long(const std::uint8_t* m8) { return trunc_long(mbf_double_to_real(m8)); }

}  // namespace support
