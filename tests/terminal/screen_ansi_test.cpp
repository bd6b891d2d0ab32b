// The local screen's escape interpreter and console-driver writes, checked on
// the cell model.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "terminal/ansi.h"
#include "terminal/screen.h"

namespace {

using terminal::AnsiState;
using terminal::Screen;

struct Model {
  Screen screen{25};
  AnsiState st;
  Model() { screen.set_window(1, 1, 80, 23); }
  void write(std::string_view s) { terminal::ansi_write(screen, st, s); }
  std::string text(int row, int col, int n) const { return screen.row_text(row).substr(col - 1, n); }
};

TEST(ScreenAnsi, SequencesAgainstCellsAndCursor) {
  struct Case {
    const char* what;
    std::vector<std::string> writes;   // each one console write
    int row, col;                      // where the text "X" must be
    std::uint8_t attr;                 // its attribute
    int cur_x, cur_y;                  // cursor afterwards (window-relative)
  } cases[] = {
      {"plain", {"X"}, 1, 1, 0x07, 2, 1},
      {"bright yellow", {"\x1b[1;33mX"}, 1, 1, 0x0E, 2, 1},
      {"back to grey", {"\x1b[1;33;44m", "\x1b[0mX"}, 1, 1, 0x07, 2, 1},
      {"red on blue, blink", {"\x1b[5;31;44mX"}, 1, 1, 0x94, 2, 1},
      {"no parameters changes nothing", {"\x1b[1;32m\x1b[mX"}, 1, 1, 0x0A, 2, 1},
      {"H with 5;10", {"\x1b[5;10HX"}, 5, 10, 0x07, 11, 5},
      {"f is H", {"\x1b[7;3fX"}, 7, 3, 0x07, 4, 7},
      {"H without parameters", {"abc\r\n\x1b[HX"}, 1, 1, 0x07, 2, 1},
      {"H with row only", {"\x1b[4HX"}, 4, 1, 0x07, 2, 4},
      {"empty first parameter keeps 1", {"\x1b[;6HX"}, 1, 6, 0x07, 7, 1},
      {"split inside parameters", {"\x1b[1;3", "1mX"}, 1, 1, 0x0C, 2, 1},
      {"split after ESC", {"\x1b", "[12;4HX"}, 12, 4, 0x07, 5, 12},
      {"split before letter", {"\x1b[3;9", "", "HX"}, 3, 9, 0x07, 10, 3},
      {"byte after ESC unseen", {"\x1bm1;33mX"}, 1, 1, 0x0E, 2, 1},
      {"cursor moves", {"\x1b[10;10H\x1b[2A\x1b[3C\x1b[B\x1b[5DX"}, 9, 8, 0x07, 9, 9},
      {"moves clamp at the window", {"\x1b[99A\x1b[200D\x1b[240B\x1b[250C\x1b[DX"}, 23, 79, 0x07, 80, 23},
      {"values are modulo 256", {"\x1b[258;259HX"}, 2, 3, 0x07, 4, 2},
      {"far outside the screen", {"\x1b[999;999H\x1b[DX"}, 23, 79, 0x07, 80, 23},
      {"save and restore", {"\x1b[6;7H\x1b[s\x1b[20;1Hzz\x1b[uX"}, 6, 7, 0x07, 8, 6},
      {"restore without save", {"\x1b[9;9H\x1b[uX"}, 1, 1, 0x07, 2, 1},
      {"fifty parameters", {"\x1b[" + [] { std::string p; for (int i = 0; i < 50; ++i) p += "1;"; return p; }() + "33mX"},
       1, 1, 0x0F, 2, 1},
      {"eleventh parameter ignored", {"\x1b[0;0;0;0;0;0;0;0;0;1;33mX"}, 1, 1, 0x0F, 2, 1},
      {"unknown letter", {"\x1b[5ZX"}, 1, 1, 0x07, 2, 1},
  };
  for (const auto& c : cases) {
    Model r;
    for (const auto& w : c.writes) r.write(w);
    EXPECT_EQ(r.screen.at(c.col, c.row).ch, 'X') << c.what;
    EXPECT_EQ(r.screen.at(c.col, c.row).attr, c.attr) << c.what;
    EXPECT_EQ(r.screen.where_x(), c.cur_x) << c.what;
    EXPECT_EQ(r.screen.where_y(), c.cur_y) << c.what;
  }
}

TEST(ScreenAnsi, ClearsWindowWithAndWithoutParameter) {
  for (std::string_view j : {"\x1b[J", "\x1b[2J", "\x1b[0J", "\x1b[1;2;3J"}) {
    Model r;
    r.write("\x1b[1;44mabc\r\n\x1b[5;5Hdef");
    r.screen.set_window(1, 1, 80, 25);
    r.write("\x1b[25;1Hstatus");
    r.screen.set_window(1, 1, 80, 23);
    r.write("\x1b[5;5H");
    r.write(j);
    EXPECT_EQ(r.text(1, 1, 3), "   ") << j.size();
    EXPECT_EQ(r.text(5, 5, 3), "   ");
    EXPECT_EQ(r.screen.at(1, 1).attr, 0x1F);           // blanks in the current colour
    EXPECT_EQ(r.text(25, 1, 6), "status");              // the status rows are not the window
    EXPECT_EQ(r.screen.where_x(), 1);
    EXPECT_EQ(r.screen.where_y(), 1);
  }
}

TEST(ScreenAnsi, ClearToEndOfLine) {
  Model r;
  r.write("0123456789\x1b[1;5H\x1b[K");
  EXPECT_EQ(r.text(1, 1, 10), "0123      ");
  EXPECT_EQ(r.screen.where_x(), 5);
}

TEST(ScreenAnsi, MarksScreenMovedOnlyForPositioning) {
  Model r;
  r.write("text\r\n\x1b[1;31m\x1b[K");
  EXPECT_FALSE(r.st.screen_moved);
  r.write("\x1b[3;3H");
  EXPECT_TRUE(r.st.screen_moved);
}

TEST(ScreenAnsi, MonochromeBackgroundClearsForeground) {
  Model r;
  r.st.monochrome = true;
  r.write("\x1b[1;37;47mX");
  EXPECT_EQ(r.screen.at(1, 1).attr, 0x78);
}

TEST(ScreenAnsi, ConsoleDriverControlsWrapAndScroll) {
  Model r;
  r.write("line1\r\nline2");
  r.write("\b\bXY\a");
  EXPECT_EQ(r.text(2, 1, 5), "linXY");
  // A bare LF keeps the column; CR goes to the window's left edge.
  r.write("\nz");
  EXPECT_EQ(r.screen.at(6, 3).ch, 'z');
  // Control glyphs other than BEL BS LF CR are drawn.
  r.write("\r\x01\x1a");
  EXPECT_EQ(r.screen.at(1, 3).ch, 0x01);
  // Writing column 80 moves to the next line; the last row scrolls the window.
  r.write("\x1b[23;79Habc");
  EXPECT_EQ(r.text(22, 79, 2), "ab");
  EXPECT_EQ(r.text(23, 1, 1), "c");
  EXPECT_EQ(r.text(1, 1, 5), "linXY");    // line 1 scrolled away, line 2 is on top
  EXPECT_EQ(r.screen.where_y(), 23);
  EXPECT_EQ(r.screen.where_x(), 2);
}

TEST(ScreenAnsi, BurstsStayInsideTheModel) {
  // Noise of every byte value, many times over: no cell outside, cursor inside the window.
  Model r;
  std::string noise;
  for (int i = 0; i < 20000; ++i) noise += static_cast<char>((i * 131 + i / 7) & 0xFF);
  for (std::size_t off = 0; off < noise.size(); off += 333) r.write(std::string_view(noise).substr(off, 333));
  r.write("\x1b");   // a lone ESC at the end of a write
  EXPECT_GE(r.screen.where_x(), 1);
  EXPECT_LE(r.screen.where_x(), 80);
  EXPECT_GE(r.screen.where_y(), 1);
  EXPECT_LE(r.screen.where_y(), 23);
  EXPECT_EQ(r.screen.cells().size(), 25u * 80u);
  EXPECT_EQ(r.screen.at(81, 1).ch, ' ');
  EXPECT_EQ(r.screen.at(1, 26).ch, ' ');
}

TEST(ScreenAnsi, WindowIsRelative) {
  Screen s(25);
  s.set_window(11, 5, 30, 10);
  s.goto_xy(0, -4);
  EXPECT_EQ(s.cursor_col(), 11);
  EXPECT_EQ(s.cursor_row(), 5);
  s.goto_xy(3, 2);
  s.write("ab");
  EXPECT_EQ(s.at(13, 6).ch, 'a');
  EXPECT_EQ(s.where_x(), 5);
  s.set_window(0, 1, 81, 30);       // does not fit: ignored
  EXPECT_EQ(s.win_left(), 11);
  EXPECT_EQ(s.win_bottom(), 10);
}

}  // namespace

namespace {

// A screen nobody sees keeps no cells, only what the door reads back: its
// cursor and attribute follow every write as a full screen's do, in and out
// of a window, across wraps, scrolls, controls and glyphs below 14.
TEST(ScreenAnsi, ScreenWithoutCellsFollowsTheSameCursor) {
  const std::vector<std::string> pieces = {
      "x", "a word ", std::string(79, 'y'), std::string(200, 'z'), "\r", "\n", "\r\n", "\b", "\a",
      std::string("\x01\x09\x0b\x0c\x0e", 5), "\x1b[5;70H", "\x1b[1;33m", "\x1b[2A", "\x1b[K", "\x1b[2J",
      "\x1b[s", "\x1b[u", "\xb3\xc4\xda",
      // Sequences cut between writes, and bytes next to the ones that act.
      "\x1b", "[", "3;", "12", "7m", "H", "\x1b[0;1;3", "\x1a\x1c\x7f", std::string(1, '\0'),
  };
  std::mt19937 rng(11);
  for (int round = 0; round < 30; ++round) {
    Model full, bare;
    bare.screen.keep_cells = false;
    if (round % 3 == 1) {
      full.screen.set_window(10, 3, 60, 12);
      bare.screen.set_window(10, 3, 60, 12);
    }
    for (int i = 0; i < 300; ++i) {
      std::string w;
      for (int k = 1 + static_cast<int>(rng() % 4); k > 0; --k) w += pieces[rng() % pieces.size()];
      full.write(w);
      bare.write(w);
      ASSERT_EQ(full.screen.cursor_col(), bare.screen.cursor_col()) << "round " << round << " write " << i;
      ASSERT_EQ(full.screen.cursor_row(), bare.screen.cursor_row()) << "round " << round << " write " << i;
      ASSERT_EQ(full.screen.attr(), bare.screen.attr());
      ASSERT_EQ(full.st.in_escape, bare.st.in_escape);
      ASSERT_EQ(full.st.screen_moved, bare.st.screen_moved);
    }
  }
}

}  // namespace
