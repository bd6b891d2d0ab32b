// String routines: case, trimming, widths, replacement.
#include "support/strings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace support {
namespace {

TEST(Strings, UpcaseTouchesOnlyLetters) {
  // The characters on either side of a to z, "`" (0x60) and "{" (0x7B), catch a range that is off
  // by one.
  ShortStr<20> s = "az{`AZ\x84\xe1 1";
  upcase_str(s);
  EXPECT_EQ(s, "AZ{`AZ\x84\xe1 1");
}

TEST(Strings, TrimControlsAndBlanks) {
  ShortStr<20> s = "\t \x01 ab c \r\n\x1f ";
  trim_right(s);
  EXPECT_EQ(s, "\t \x01 ab c");
  trim_left(s);
  EXPECT_EQ(s, "ab c");
  // Where char is signed these bytes are negative, so comparing them with 32 without a cast to
  // unsigned would trim them.
  ShortStr<10> high = "\xff x \xa0";   // codes above 32 stay, whatever they are
  trim_right(high);
  trim_left(high);
  EXPECT_EQ(high, "\xff x \xa0");
  ShortStr<5> blank = "   ";
  trim_right(blank);
  EXPECT_TRUE(blank.empty());
}

TEST(Strings, Pads) {
  struct Case {
    const char* text;
    int width;
    std::string right, left;
  } cases[] = {
      {"ABCDEF", 3, "ABC", "ABCDEF"},
      {"AB", 4, "AB  ", "  AB"},
      {"AB", 0, "", "AB"},
      {"AB", -2, "", "AB"},
      {"AB", 200, "AB" + std::string(78, ' '), std::string(78, ' ') + "AB"},  // width counts as 80
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + std::to_string(c.width));
    // Only the right pad cuts to the width: "ABCDEF" at 3 gives "ABC" here but stays whole in
    // pad_left. A width of 0 or less therefore empties the one and leaves the other's text alone.
    EXPECT_EQ(pad_right(c.text, c.width), c.right);
    EXPECT_EQ(pad_left(c.text, c.width), c.left);
  }
  EXPECT_EQ(pad_left(std::string(90, 'x'), 5).size(), 80u);   // capacity
}

TEST(Strings, CharPos) {
  // Positions count from 1 and the first match wins, which leaves 0 free to mean not found.
  EXPECT_EQ(char_pos('b', "abcb"), 2);
  EXPECT_EQ(char_pos('a', "abc"), 1);
  EXPECT_EQ(char_pos('z', "abc"), 0);
  EXPECT_EQ(char_pos('a', ""), 0);
}

TEST(Strings, ReplaceAll) {
  struct Case {
    std::string s, search, repl, want;
  } cases[] = {
      {"aaa", "a", "aa", std::string(13, 'a')},            // stops after 10 replacements
      {"hello world", "o", "0", "hell0 w0rld"},
      {"@USER@ and @USER@", "@USER@", "BOB", "BOB and BOB"},
      {"abc", "", "x", "abc"},                              // an empty text is never found
      {"abc", "abcd", "x", "abc"},
      {"xaby", "ab", "", "xy"},
      {std::string(250, 'x') + "AB", "AB", "0123456789", std::string(250, 'x') + "01234"},  // cut to 255
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.s.substr(0, 20) + " / " + c.search);
    Str255 s = c.s;
    // Inserted text is searched again: "aaa" grows by one character each time, so ten replacements
    // give 3 + 10 = 13, where a single pass would stop at 6.
    replace_all(s, c.search, c.repl);
    EXPECT_EQ(s, c.want);
  }
  ShortStr<5> narrow = "ab";   // a narrower variable cuts on the way back
  // The first replacement alone makes 7 characters, and the variable holds 5.
  replace_all(narrow, "b", "bbbbbb");
  EXPECT_EQ(narrow, "abbbb");
}


}  // namespace
}  // namespace support
