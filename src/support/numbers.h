// Numbers to text and back, with the door's fixed result capacities.
#pragma once

#include <cstdint>
#include <string_view>

#include "support/mbf.h"
#include "support/shortstr.h"

namespace support {

// The digits 0-9 of the text (cut to 128), in order, read as a decimal
// number; everything else (minus sign, commas, letters) is ignored.  No
// digits, or a number beyond 2,147,483,647, gives 0.
std::int32_t digits_value(std::string_view text);
std::int16_t digits_int(std::string_view text);     // digits_value, low 16 bits
std::uint16_t digits_word(std::string_view text);   // digits_value, low 16 bits

ShortStr<8> int_str(std::int16_t v);
ShortStr<8> long_str(std::int32_t v);               // cut to its first 8 characters
ShortStr<8> word_str(std::uint16_t v);

// "," between groups of three digits counted from the right; a final "k"
// stays last and a leading "-" is not a digit (1234567 -> 1,234,567;
// 1234k -> 1,234k).
ShortStr<128> insert_commas(std::string_view digits);

// Exactly four upper-case hexadecimal digits.
ShortStr<8> hex_word(std::uint16_t v);
// Tens digit and units digit (126 -> "26", 5 -> "05"); a negative value is
// taken by its magnitude.
ShortStr<2> two_digits(int v);

// Fixed point with `decimals` decimals (rounded half away from zero),
// right-justified in `width`; a longer form is not cut to the width.
ShortStr<20> real_str(const Real48& r, int width, int decimals);

}  // namespace support
