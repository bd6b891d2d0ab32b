// Number and text conversions with their fixed capacities.
#include "support/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

namespace support {
namespace {

TEST(Numbers, DigitsValue) {
  struct Case {
    std::string text;
    std::int32_t want;
  } cases[] = {
      {"1,234", 1234},
      {"-5", 5},
      {"", 0},
      {"abc", 0},
      {"12abc3", 123},
      {"0000000000000000042", 42},       // leading zeros are not "too many digits"
      {"2147483647", 2147483647},
      {"2147483648", 0},                 // does not fit
      {std::string(127, ' ') + "45", 4},  // only the first 128 characters count
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(digits_value(c.text), c.want);
  }
  EXPECT_EQ(digits_int("40000"), -25536);
  EXPECT_EQ(digits_word("70000"), 4464);
}

TEST(Numbers, IntegerTexts) {
  EXPECT_EQ(int_str(-32768), "-32768");
  EXPECT_EQ(word_str(65535), "65535");
  EXPECT_EQ(long_str(1234567), "1234567");
  EXPECT_EQ(long_str(123456789), "12345678");        // cut to 8
  EXPECT_EQ(long_str(-2147483647 - 1), "-2147483");
  EXPECT_EQ(hex_word(0), "0000");
  EXPECT_EQ(hex_word(0xBEEF), "BEEF");
  EXPECT_EQ(hex_word(0x0A1), "00A1");
  EXPECT_EQ(two_digits(5), "05");
  EXPECT_EQ(two_digits(126), "26");
  EXPECT_EQ(two_digits(0), "00");
  EXPECT_EQ(two_digits(-7), "07");
}

TEST(Numbers, InsertCommas) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"1234567", "1,234,567"}, {"1234k", "1,234k"}, {"123", "123"},   {"1234", "1,234"},
      {"123456", "123,456"},    {"", ""},            {"k", "k"},       {"999k", "999k"},
      {"-1234", "-1,234"},      {"-123", "-123"},    {"10000", "10,000"},
  };
  for (const auto& c : cases) EXPECT_EQ(insert_commas(c.in), c.want) << c.in;
  // The result keeps its capacity of 128.
  EXPECT_EQ(insert_commas(std::string(120, '9')).size(), 128u);
}

TEST(Numbers, RealStr) {
  struct Case {
    double v;
    int width, decimals;
    const char* want;
  } cases[] = {
      {2.5, 0, 0, "3"},          // half away from zero
      {2.4, 0, 0, "2"},
      {-2.5, 0, 0, "-3"},
      {-0.4, 0, 0, "0"},         // no "-0"
      {3.14159, 8, 2, "    3.14"},
      {0.125, 0, 2, "0.13"},     // an exact tie
      {9.99, 0, 1, "10.0"},      // the carry adds a digit
      {99.96, 6, 1, " 100.0"},
      {1234.5, 3, 1, "1234.5"},  // wider than the width: not cut
      {0, 5, 0, "    0"},
      {5, 1000000000, 0, "                    "},   // a huge width: blanks up to the capacity
      {-1.5, 6, 2, " -1.50"},
      {16777216, 0, 0, "16777216"},
      {0x1p70, 0, 2, "11805916207174113034"},  // 1180591620717411303424.00 cut to 20
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.v);
    EXPECT_EQ(real_str(c.v, c.width, c.decimals), c.want);
  }
}

// Beside the C library's own exact conversion, over the working real's whole
// range: every case but an exact tie (where the door rounds away from zero
// and printf to even) gives the same digits.
TEST(Numbers, RealStrMatchesPrintf) {
  std::uint64_t seed = 0x9E3779B97F4A7C15u;
  int compared = 0;
  for (int exponent = -128; exponent <= 126; exponent += 3) {
    for (int k = 0; k < 12; ++k) {
      seed = seed * 6364136223846793005u + 1442695040888963407u;
      const double mantissa = 1.0 + static_cast<double>(seed >> 25) / 0x1p39;   // 39 fraction bits
      const double v = std::ldexp(k % 2 ? -mantissa : mantissa, exponent);
      const int decimals = k * 2;
      char exact[400];
      std::snprintf(exact, sizeof exact, "%.170f", std::fabs(v));
      const std::string tail = std::string(exact).substr(std::string(exact).find('.') + 1 + decimals);
      if (tail.find_first_not_of('0', 1) == std::string::npos && tail[0] == '5') continue;
      char want[400];
      std::snprintf(want, sizeof want, "%.*f", decimals, v);
      std::string w = want;
      if (w == "-0" || (w.rfind("-0.", 0) == 0 && w.find_first_not_of("-0.") == std::string::npos)) w.erase(0, 1);
      SCOPED_TRACE(exact);
      EXPECT_EQ(std::string(real_str(v, 0, decimals).view()), w.substr(0, 20));
      ++compared;
    }
  }
  EXPECT_GT(compared, 900);
}

}  // namespace
}  // namespace support
