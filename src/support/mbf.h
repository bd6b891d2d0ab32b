// The host's Microsoft-BASIC numbers (MbfSingle, MbfDouble) and the 6-byte
// working real they are converted through.
//
// MbfSingle, byte 0 first: mantissa low, mantissa middle, sign (bit 7) with
// the top seven mantissa bits, exponent.  Exponent 0 is the value 0; otherwise
// (-1)^sign * (0x800000 | mantissa) * 2^(exponent - 152).  1 is 00 00 00 81.
// MbfDouble: six mantissa bytes, sign byte, exponent, same bias and zero rule.
// Real48 (the working real): exponent byte, then five mantissa bytes from the
// lowest, sign in bit 7 of the last; so both BASIC forms are byte moves.
#pragma once

#include <array>
#include <cstdint>
#include <type_traits>

#include "support/shortstr.h"

namespace support {

// The whole part of a finite number, toward zero: std::trunc for the values
// a real holds (below 2^52 it has a fraction to cut, above it none), done
// here because a build for size calls the maths library for std::trunc.
inline double whole_part(double v) {
  return v > -0x1p52 && v < 0x1p52 ? static_cast<double>(static_cast<std::int64_t>(v)) : v;
}

using MbfSingle = std::array<std::uint8_t, 4>;
using MbfDouble = std::array<std::uint8_t, 8>;

class Real48 {
 public:
  std::array<std::uint8_t, 6> bytes{};   // all zero: the value 0

  Real48() = default;
  // Any number becomes a working real rounded to its 40-bit mantissa, as an
  // assignment to a real variable does.  A magnitude beyond the real's range
  // is a floating point overflow (run-time error 205); a tiny one becomes 0.
  template <class T>
    requires std::is_arithmetic_v<T>
  Real48(T v) : Real48(from_double(static_cast<double>(v))) {}  // NOLINT: a real variable takes numbers

  static Real48 from_double(double v);
  // The exact value (a 40-bit mantissa always fits a double).
  double value() const;
};
static_assert(sizeof(Real48) == 6);

Real48 operator+(const Real48& a, const Real48& b);

// Byte moves between the BASIC forms and the working real.  To an MbfSingle
// the two low mantissa bytes are dropped: cut toward zero to 24 bits.
Real48 mbf_to_real(const std::uint8_t* m4);
inline Real48 mbf_to_real(const MbfSingle& m) { return mbf_to_real(m.data()); }
void real_to_mbf(const Real48& r, std::uint8_t* m4);
MbfSingle real_to_mbf(const Real48& r);
Real48 mbf_double_to_real(const std::uint8_t* m8);   // drops bytes 0 and 1
inline Real48 mbf_double_to_real(const MbfDouble& m) { return mbf_double_to_real(m.data()); }

// The integer part, cut toward zero; 0 outside -2,147,483,646 .. 2,147,483,647.
std::int32_t mbf_to_long(const std::uint8_t* m4);
inline std::int32_t mbf_to_long(const MbfSingle& m) { return mbf_to_long(m.data()); }

// n as an MbfSingle: exact below 2^24 in magnitude, low bits cut above.
void long_to_mbf(std::int32_t n, std::uint8_t* m4);
inline void long_to_mbf(std::int32_t n, MbfSingle& m) { long_to_mbf(n, m.data()); }

// m = (integer part of m) + d.  An integer part of magnitude 2^31 or more is
// run-time error 205.
void mbf_add(std::uint8_t* m4, const Real48& d);
inline void mbf_add(MbfSingle& m, const Real48& d) { mbf_add(m.data(), d); }

// The value as a whole number, rounded, cut to 10 characters.
ShortStr<10> mbf_str(const std::uint8_t* m4);
inline ShortStr<10> mbf_str(const MbfSingle& m) { return mbf_str(m.data()); }

// The integer part of an MbfDouble, cut toward zero; a magnitude of 2^31 or
// more is run-time error 205.
std::int32_t mbf_double_to_long(const std::uint8_t* m8);
inline std::int32_t mbf_double_to_long(const MbfDouble& m) { return mbf_double_to_long(m.data()); }

}  // namespace support
