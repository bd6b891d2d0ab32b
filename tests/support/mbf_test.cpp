// MBF numbers against bytes built by hand, both ways, and the overflow road.
#include "support/mbf.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "support/runtime.h"

namespace support {
namespace {

// Integers through long_to_mbf and back through mbf_to_long.
struct LongCase {
  std::int32_t n;
  MbfSingle bytes;
  std::int32_t back;   // what the stored form reads back as
};

TEST(Mbf, LongsBothWays) {
  const LongCase cases[] = {
      {0, {0x00, 0x00, 0x00, 0x00}, 0},
      {1, {0x00, 0x00, 0x00, 0x81}, 1},
      {-1, {0x00, 0x00, 0x80, 0x81}, -1},
      {2, {0x00, 0x00, 0x00, 0x82}, 2},
      {10, {0x00, 0x00, 0x20, 0x84}, 10},
      {300, {0x00, 0x00, 0x16, 0x89}, 300},
      {-300, {0x00, 0x00, 0x96, 0x89}, -300},
      {16777215, {0xFF, 0xFF, 0x7F, 0x98}, 16777215},
      {16777216, {0x00, 0x00, 0x00, 0x99}, 16777216},
      {16777217, {0x00, 0x00, 0x00, 0x99}, 16777216},    // low bit cut, not rounded
      {16777219, {0x01, 0x00, 0x00, 0x99}, 16777218},
      {-16777219, {0x01, 0x00, 0x80, 0x99}, -16777218},  // toward zero for negatives too
      {2147483647, {0xFF, 0xFF, 0x7F, 0x9F}, 2147483520},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    MbfSingle m{0xAA, 0xAA, 0xAA, 0xAA};
    long_to_mbf(c.n, m);
    EXPECT_EQ(m, c.bytes);
    EXPECT_EQ(mbf_to_long(c.bytes), c.back);
  }
}

TEST(Mbf, ReadingRules) {
  struct Case {
    MbfSingle bytes;
    std::int32_t want;
  } cases[] = {
      {{0x12, 0x34, 0x56, 0x00}, 0},     // exponent 0 is 0 whatever the mantissa
      {{0x00, 0x00, 0x00, 0x80}, 0},     // 0.5
      {{0x99, 0x99, 0x39, 0x82}, 2},     // 2.9
      {{0x99, 0x99, 0xB9, 0x82}, -2},    // -2.9
      {{0x00, 0x00, 0x00, 0xA0}, 0},     // 2^31: out of range
      {{0x00, 0x00, 0x80, 0xA0}, 0},     // -2^31
      {{0xFF, 0xFF, 0x7F, 0xFF}, 0},     // the largest single
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    EXPECT_EQ(mbf_to_long(c.bytes), c.want);
  }
}

TEST(Mbf, RealMovesAreBytes) {
  const MbfSingle m{0x11, 0x22, 0xB3, 0x84};
  Real48 r = mbf_to_real(m);
  EXPECT_EQ(r.bytes, (std::array<std::uint8_t, 6>{0x84, 0, 0, 0x11, 0x22, 0xB3}));
  // Back to a single the two low mantissa bytes are dropped (cut toward zero).
  r.bytes[1] = 0xFF;
  r.bytes[2] = 0xFF;
  EXPECT_EQ(real_to_mbf(r), m);
  EXPECT_EQ(real_to_mbf(Real48{}), (MbfSingle{0, 0, 0, 0}));
  EXPECT_DOUBLE_EQ(mbf_to_real(MbfSingle{0x00, 0x00, 0x00, 0x80}).value(), 0.5);
  EXPECT_DOUBLE_EQ(mbf_to_real(MbfSingle{0x00, 0x00, 0xC0, 0x81}).value(), -1.5);
}

TEST(Mbf, WorkingRealRoundsToFortyBits) {
  EXPECT_EQ(Real48(1.0 + 0x1p-39).value(), 1.0 + 0x1p-39);   // fits
  EXPECT_EQ(Real48(1.0 + 0x1p-40).value(), 1.0);             // a tie goes to even
  EXPECT_EQ(Real48(1.0 + 0x1.8p-40).value(), 1.0 + 0x1p-39);  // above half rounds up
  EXPECT_EQ(Real48(0x1p-200).value(), 0.0);                   // below the range: 0
  EXPECT_EQ(Real48(-300).bytes, (std::array<std::uint8_t, 6>{0x89, 0, 0, 0, 0, 0x96}));
}

TEST(Mbf, AddKeepsTheIntegerPartThenAdds) {
  struct Case {
    MbfSingle start;
    double add;
    MbfSingle want;
  } cases[] = {
      {{0x00, 0x00, 0x20, 0x83}, 1, {0x00, 0x00, 0x40, 0x83}},      // 5 + 1 = 6
      {{0x99, 0x99, 0x39, 0x82}, 0.5, {0x00, 0x00, 0x20, 0x82}},    // trunc(2.9) + 0.5 = 2.5
      {{0x00, 0x00, 0x00, 0x00}, -1, {0x00, 0x00, 0x80, 0x81}},     // 0 - 1
      {{0x00, 0x00, 0x00, 0x81}, -1, {0x00, 0x00, 0x00, 0x00}},     // 1 - 1 = 0, all zero bytes
      {{0xFF, 0xFF, 0x7F, 0x98}, 2, {0x00, 0x00, 0x00, 0x99}},      // 16777217 cut to 16777216
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.add);
    MbfSingle m = c.start;
    mbf_add(m, c.add);
    EXPECT_EQ(m, c.want);
  }
}

TEST(Mbf, Str) {
  struct Case {
    MbfSingle bytes;
    const char* want;
  } cases[] = {
      {{0x00, 0x00, 0x00, 0x00}, "0"},
      {{0x00, 0x00, 0x16, 0x89}, "300"},
      {{0x00, 0x00, 0x20, 0x82}, "3"},            // 2.5 rounds away from zero
      {{0x99, 0x99, 0xB9, 0x82}, "-3"},           // -2.9
      {{0x00, 0x00, 0x00, 0xA9}, "1099511627"},   // 2^40 = 1099511627776, cut to 10
  };
  for (const auto& c : cases) EXPECT_EQ(mbf_str(c.bytes), c.want);
}

TEST(Mbf, DoubleToLong) {
  struct Case {
    MbfDouble bytes;
    std::int32_t want;
  } cases[] = {
      {{0, 0, 0, 0, 0, 0, 0x16, 0x89}, 300},
      {{0xFF, 0xFF, 0, 0, 0, 0, 0x16, 0x89}, 300},           // bytes 0 and 1 are dropped
      {{0, 0, 0, 0, 0x28, 0x6B, 0x6E, 0x9E}, 1000000000},
      {{0, 0, 0, 0, 0x28, 0x6B, 0xEE, 0x9E}, -1000000000},
      {{0, 0, 0x9A, 0x99, 0x99, 0x99, 0xB9, 0x82}, -2},      // -2.9 cut toward zero
      {{1, 2, 3, 4, 5, 6, 7, 0}, 0},                          // exponent 0
  };
  for (const auto& c : cases) EXPECT_EQ(mbf_double_to_long(c.bytes), c.want);
}

TEST(MbfDeathTest, MagnitudesOfTwoToTheThirtyOneEndTheDoor) {
  MbfSingle big{0x00, 0x00, 0x00, 0xA0};    // 2^31
  EXPECT_EXIT(mbf_add(big, 1), ::testing::ExitedWithCode(99), "Runtime error: 205");
  MbfSingle low{0x00, 0x00, 0x80, 0xA0};    // -2^31
  EXPECT_EXIT(mbf_add(low, 1), ::testing::ExitedWithCode(99), "Runtime error: 205");
  const MbfDouble d{0, 0, 0, 0, 0, 0, 0x00, 0xA0};
  EXPECT_EXIT(mbf_double_to_long(d), ::testing::ExitedWithCode(99), "Runtime error: 205");
  EXPECT_EXIT(Real48(1e39), ::testing::ExitedWithCode(99), "Runtime error: 205");
}

}  // namespace
}  // namespace support
