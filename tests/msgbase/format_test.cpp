// Layouts of the message base: MBF numbers, the status table, line splitting
// and security-range addresses.
#include "msgbase/format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace msgbase {
namespace {

// One value and its stored form: the mantissa with its low byte first, the sign in the top bit of
// the third byte, and the exponent plus 128 in the fourth. The mantissa's leading 1 is not stored.
// For 100, 0x48 becomes 0xC8 with that bit put back, which is 200/256, and exponent 0x87
// multiplies it by 2^7.
struct MbfCase {
  std::int32_t value;
  std::uint8_t bytes[4];
};

TEST(MsgFormat, MbfVectorsBothWays) {
  const MbfCase cases[] = {
      {0, {0, 0, 0, 0}},          {1, {0, 0, 0, 0x81}},          {2, {0, 0, 0, 0x82}},
      {100, {0, 0, 0x48, 0x87}},  {1000, {0, 0, 0x7A, 0x8A}},    {12345, {0, 0xE4, 0x40, 0x8E}},
      {-1, {0, 0, 0x80, 0x81}},   {65535, {0, 0xFF, 0x7F, 0x90}}, {16777215, {0xFF, 0xFF, 0x7F, 0x98}},
  };
  // Writing and reading are each held to the same fixed bytes, so a mistake made alike in both
  // cannot cancel out.
  for (const auto& c : cases) {
    std::uint8_t out[4];
    mbf4_put(out, c.value);
    EXPECT_EQ(0, std::memcmp(out, c.bytes, 4)) << c.value;
    EXPECT_EQ(c.value, mbf4_get(c.bytes)) << c.value;
  }
}

TEST(MsgFormat, MbfReadingRules) {
  // Exponent 0 is zero whatever the rest holds.
  const std::uint8_t junk_zero[4] = {0xFF, 0xFF, 0xFF, 0};
  EXPECT_EQ(0, mbf4_get(junk_zero));
  // 0.5 truncates to 0; -2.9 to -2.
  const std::uint8_t half[4] = {0, 0, 0, 0x80};
  EXPECT_EQ(0, mbf4_get(half));
  // The mantissa is 0xB9999A, about 0.725, times 2^2. Rounding down would give -3, so this case
  // tells truncation from it.
  const std::uint8_t minus_2_9[4] = {0x9A, 0x99, 0xB9, 0x82};
  EXPECT_EQ(-2, mbf4_get(minus_2_9));
  // 2^31 and anything larger (NaN-like huge exponents) read as 0.
  for (std::uint8_t e : {std::uint8_t(0xA0), std::uint8_t(0xFF)}) {
    const std::uint8_t big[4] = {0, 0, 0, e};
    // -2^31 would fit a signed 32-bit number, yet it reads as 0 like its positive twin.
    const std::uint8_t neg[4] = {0, 0, 0x80, e};
    EXPECT_EQ(0, mbf4_get(big));
    EXPECT_EQ(0, mbf4_get(neg));
  }
  // Above 2^24 the low bits are lost on writing.
  std::uint8_t b[4];
  // 2^24 + 1 needs 25 bits and the mantissa has 24, so the final 1 is dropped.
  mbf4_put(b, 16777217);
  EXPECT_EQ(16777216, mbf4_get(b));
}

TEST(MsgFormat, StatusTable) {
  struct Row {
    char status;
    bool receiver, read, password;
    // The status after the first reading. Statuses already read keep their own value, and so do
    // '!' and the unknown 'Q'.
    char becomes;
  };
  const Row rows[] = {
      {' ', false, false, false, '-'}, {'-', false, true, false, '-'}, {'*', true, false, false, '+'},
      {'+', true, true, false, '+'},   {'~', true, false, false, '`'}, {'`', true, true, false, '`'},
      {'%', false, false, false, '^'}, {'^', false, true, false, '^'}, {'!', false, false, true, '!'},
      {'#', true, false, true, '$'},   {'$', true, true, true, '$'},   {'Q', false, false, false, 'Q'},
  };
  for (const Row& r : rows) {
    StatusProps p = status_props(static_cast<std::uint8_t>(r.status));
    EXPECT_EQ(r.receiver, p.receiver_only) << r.status;
    EXPECT_EQ(r.read, p.read) << r.status;
    EXPECT_EQ(r.password, p.group_password) << r.status;
    EXPECT_EQ(static_cast<std::uint8_t>(r.becomes), p.on_first_read) << r.status;
  }
}

TEST(MsgFormat, TextBlocksForCount) {
  // The count includes the header block, so 3 means 2 text blocks and 179 means 178. The counts 0,
  // 1, 180 and 255 are out of range and fall back to one block.
  const std::pair<int, int> cases[] = {{0, 1}, {1, 1}, {2, 1}, {3, 2}, {179, 178}, {180, 1}, {255, 1}};
  for (auto [count, blocks] : cases) EXPECT_EQ(blocks, text_blocks_for(static_cast<std::uint8_t>(count))) << count;
}

// Ends each line with kLineEnd but adds the tail bare, so a test can leave an unfinished line at
// the end.
std::vector<std::uint8_t> stream(const std::vector<std::string>& lines, std::string tail = "") {
  std::vector<std::uint8_t> out;
  for (const auto& l : lines) {
    out.insert(out.end(), l.begin(), l.end());
    out.push_back(kLineEnd);
  }
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

TEST(MsgFormat, SplitKeepsLastCharacterOfLongLine) {
  std::string longline;
  for (int i = 0; i < 100; ++i) longline += static_cast<char>('A' + i % 26);
  auto s = stream({"first", longline, ""}, "dangling");
  MsgLines lines;
  split_text(s.data(), s.size(), lines);
  ASSERT_EQ(3, lines.count);
  EXPECT_EQ("first", lines.line[1].view());
  // The 100 characters shrink to 80: the first 79 stay, and the last place is overwritten until it
  // holds the final character, 'V'.
  EXPECT_EQ(longline.substr(0, 79) + longline.back(), lines.line[2].view());
  EXPECT_EQ("", lines.line[3].view());  // bytes after the last 0xE3 never form a line
}

TEST(MsgFormat, SplitPast257LinesKeepsTheLast) {
  std::vector<std::string> in;
  for (int i = 1; i <= 300; ++i) in.push_back("line " + std::to_string(i));
  auto s = stream(in);
  MsgLines lines;
  split_text(s.data(), s.size(), lines);
  ASSERT_EQ(257, lines.count);
  EXPECT_EQ("line 256", lines.line[256].view());
  EXPECT_EQ("line 300", lines.line[257].view());
}

TEST(MsgFormat, AppendAndPad) {
  std::uint8_t buf[256];
  std::size_t len = 0;
  ASSERT_TRUE(append_line(buf, sizeof buf, len, "A"));
  ASSERT_TRUE(append_line(buf, sizeof buf, len, "B"));
  // Two letters and two line ends make 4 bytes, so 124 blanks follow.
  pad_to_block(buf, len);
  EXPECT_EQ(128u, len);
  EXPECT_EQ(0xE3, buf[1]);
  EXPECT_EQ(' ', buf[127]);
  pad_to_block(buf, len);  // already on a boundary
  EXPECT_EQ(128u, len);
  // Seven characters and a line end would reach 136, past the limit of 130. A refused line must
  // leave the length unchanged.
  EXPECT_FALSE(append_line(buf, 130, len, "toolong"));
  EXPECT_EQ(128u, len);
}

TEST(MsgFormat, SecurityRanges) {
  struct Case {
    const char* to;
    bool is_range;
    int low, high;
  };
  // A single number sets both ends, and a missing low end is 0. Characters other than digits are
  // skipped inside a number, so "1x0" is 10, and a huge number stops at 1000000000 instead of
  // overflowing.
  const Case cases[] = {
      {"@10-20", true, 10, 20}, {"@50", true, 50, 50},     {"@-20", true, 0, 20},
      {"@1x0-2y0", true, 10, 20}, {"ALL", false, 0, 0},    {"@", true, 0, 0},
      {"@99999999999999999999999", true, 1000000000, 1000000000},
  };
  for (const auto& c : cases) {
    SecurityRange r;
    EXPECT_EQ(c.is_range, parse_security_range(c.to, r)) << c.to;
    if (!c.is_range) continue;
    EXPECT_EQ(c.low, r.low) << c.to;
    EXPECT_EQ(c.high, r.high) << c.to;
  }
  // Only characters 2 to 24 count: a digit in column 25 is ignored.
  SecurityRange r;
  // The '9' falls in column 25. Since blanks do not end a number, counting it would give 59.
  std::string padded = "@5" + std::string(22, ' ') + "9";
  parse_security_range(padded, r);
  EXPECT_EQ(5, r.high);
}

TEST(MsgFormat, BaseHeaderLockField) {
  MsgBaseHeader h;
  EXPECT_FALSE(h.locked());  // NUL bytes: free
  h.set_lock_text(true);
  EXPECT_EQ("LOCKED", h.field(MsgBaseHeader::kLock, 6));
  EXPECT_TRUE(h.locked());
  h.set_lock_text(false);
  EXPECT_EQ("      ", h.field(MsgBaseHeader::kLock, 6));
  EXPECT_FALSE(h.locked());
  // The field now holds '!' and five blanks: it counts as locked without spelling LOCKED.
  h.set_u8(MsgBaseHeader::kLock, 0x21);
  EXPECT_TRUE(h.locked());
}

}  // namespace
}  // namespace msgbase
