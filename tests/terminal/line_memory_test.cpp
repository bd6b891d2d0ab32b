// Colour sequences and cursor moves that change nothing are left out of what
// the caller gets, moves are shortened, and the caller's screen stays the
// same cell for cell.
#include "terminal/line_memory.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "testlib/vterm_screen.h"

using terminal::LineMemory;

namespace {

// Feeds the sends one by one through the same memory and joins what comes out. filter appends to
// out, so the result is everything the caller would get, and a colour or cursor position learnt in
// one send still counts in the next.
std::string through(LineMemory& m, const std::vector<std::string>& sends) {
  std::string out;
  for (const auto& s : sends) m.filter(s, out);
  return out;
}

TEST(LineMemory, LeavesOutOnlyWhatChangesNothing) {
  const std::string red = "\x1b[0;1;31m", def = "\x1b[0;37;40m";
  struct Case {
    const char* what;
    std::vector<std::string> sends;
    std::string out;
  };
  // In the first case the second and third def are dropped because that colour is already in
  // force. A sequence split between sends still goes out, but the colour counts as unknown
  // afterwards, so the red before "c" is sent again although it changes nothing. After the
  // overlong sequence one complete red is enough to make the colour known, and the next red is
  // dropped.
  const Case cases[] = {
      {"the same colour before every character", {def + "a", def + "b", def + "c"}, def + "abc"},
      {"a different colour goes", {red + "a", def + "b", red + "c"}, red + "a" + def + "b" + red + "c"},
      {"cursor moves and erasing keep the colour", {red + "\x1b[5;10f\x1b[K\x1b[2J\x1b[3Cx", red + "y"},
       red + "\x1b[5;10f\x1b[K\x1b[2J\x1b[3Cxy"},
      {"a cursor restore may bring back another colour", {red, "\x1b[u", red}, red + "\x1b[u" + red},
      {"other escapes make the colour unknown", {red, "\x1b" "c", red}, red + "\x1b" "c" + red},
      {"a sequence split between sends goes as it is", {red + "a\x1b[0;1", ";31mb", red + "c"},
       red + "a\x1b[0;1;31mb" + red + "c"},
      {"a lone ESC at the end goes out at once", {"x\x1b"}, "x\x1b"},
      {"a sequence that never ends is passed on", {"\x1b[" + std::string(50, '1') + "m" + red, red},
       "\x1b[" + std::string(50, '1') + "m" + red},
  };
  for (const Case& c : cases) {
    // A fresh memory for each case, or the colour left by one case would decide what the next
    // leaves out.
    LineMemory m;
    EXPECT_EQ(through(m, c.sends), c.out) << c.what;
  }
}

TEST(LineMemory, CursorMovesThatChangeNothingLeftOutOthersShortened) {
  // Most cases start with this absolute move because a new memory does not know where the cursor
  // is, and nothing can be dropped or shortened until it does.
  const std::string at = "\x1b[5;10f";  // row 5, column 10
  struct Case {
    const char* what;
    std::vector<std::string> sends;
    std::string out;
  };
  // The shortest form wins. Six letters from column 10 end at 16, so column 12 is four back,
  // "\x1b[4D"; columns 11 and 8 then take one and three backspaces. From column 73 to 2,
  // "\r\x1b[C" is 4 bytes against 5 for "\x1b[71D". From 7;1 to 4;2 the relative moves need 7
  // bytes, so the 6-byte position goes whole. Where the cursor becomes unknown, as after a line
  // feed, a save or a clear, even a repeated position must go out.
  const Case cases[] = {
      {"where the text left it", {at + "abc", "\x1b[5;13f"}, at + "abc"},
      {"where it stands, twice", {at, at, "\x1b[5;10H"}, at},
      {"after a backspace, a bell and a colour", {at + "ab\b\a\x1b[0;1;31m\x1b[K\x1b[5;11f"}, at + "ab\b\a\x1b[0;1;31m\x1b[K"},
      {"after moves along the row and up", {at + "\x1b[3C\x1b[D\x1b[2A\x1b[3;12f"}, at + "\x1b[3C\x1b[D\x1b[2A"},
      {"column 1 of the row", {at + "abc\x1b[5;1f"}, at + "abc\r"},
      {"column 1 of the next row", {at + "abc\x1b[6;1f"}, at + "abc\r\n"},
      {"back along the row", {at + "abcdef\x1b[5;12f", "\x1b[5;11f", "\x1b[5;8f"}, at + "abcdef\x1b[4D\b\b\b\b"},
      {"on along the row", {at + "\x1b[5;30f"}, at + "\x1b[20C"},
      {"a default parameter is 1", {"\x1b[;4f\x1b[H\x1b[1;1f"}, "\x1b[;4f\r"},
      {"column 1 of rows below", {at + "abc\x1b[8;1f"}, at + "abc\r\n\n\n"},
      {"from column 1, line feeds alone", {"\x1b[5;1f\x1b[7;1f"}, "\x1b[5;1f\n\n"},
      {"up the same column", {at + "\x1b[2;10f"}, at + "\x1b[3A"},
      {"down, then along", {at + "\x1b[6;12f"}, at + "\x1b[B\x1b[2C"},
      {"back to column 2 from far", {"\x1b[5;73f\x1b[5;2f"}, "\x1b[5;73f\r\x1b[C"},
      {"another row goes whole when that is shorter", {at + "\x1b[7;1f\x1b[4;2f\x1b[15;40f"},
       at + "\r\n\n\x1b[4;2f\x1b[15;40f"},
      {"no line feed into row 25", {"\x1b[24;5f\x1b[25;1f"}, "\x1b[24;5f\x1b[B\r"},
      {"from past row 24 another row goes whole", {"\x1b[30;5f\x1b[28;5f\x1b[28;1f"}, "\x1b[30;5f\x1b[28;5f\r"},
      {"a line feed loses the cursor", {at + "\n\x1b[6;10f"}, at + "\n\x1b[6;10f"},
      {"so does the last column", {"\x1b[5;78fab\x1b[5;80f\x1b[5;80f"}, "\x1b[5;78fab\x1b[5;80f\x1b[5;80f"},
      {"a cursor save or restore", {at + "\x1b[s" + at + "\x1b[u" + at}, at + "\x1b[s" + at + "\x1b[u" + at},
      {"a screen clear, another escape", {at + "\x1b[2J" + at + "\x1b" "c" + at}, at + "\x1b[2J" + at + "\x1b" "c" + at},
      {"a sequence cut between sends", {at + "\x1b[5", ";10f", at}, at + "\x1b[5;10f" + at},
      {"a position of another form", {at + "\x1b[?5;10f" + at}, at + "\x1b[?5;10f" + at},
  };
  for (const Case& c : cases) {
    LineMemory m;
    EXPECT_EQ(through(m, c.sends), c.out) << c.what;
  }
  // Text that passes unfiltered still moves the cursor; forgetting loses it.
  LineMemory m;
  std::string out;
  m.filter(at, out);
  // passes only tells that the text may go out as it is, so "abc" is not added to out. It must
  // still count the three columns, 10 to 13, or the move on the next line would not be dropped.
  EXPECT_TRUE(m.passes("abc"));
  m.filter("\x1b[5;13f", out);
  EXPECT_EQ(out, at);
  // With the position forgotten, the very move that was dropped above has to go out in full.
  m.forget();
  m.filter("\x1b[5;13f", out);
  EXPECT_EQ(out, at + "\x1b[5;13f");
}

// send takes text and new colours without copying them, and hands the rest
// to filter: what goes out is what filter alone makes, send by send, for
// sends cut anywhere (a sequence split between two, one that never ends).
TEST(LineMemory, SendGivesWhatFilterGives) {
  // The fragments "\x1b", "[", "0;1;3" and "1m" can join into a whole sequence, within one send or
  // across two, and the 45 semicolons make one that runs too long. The literal "\x1b" "7" is in
  // two parts because a hex escape takes in every hex digit that follows it.
  const std::vector<std::string> pieces = {
      "text ", std::string(70, 'x'), "\r\n", "\r", "\b", "\a", "\x1b[0;1;31m", "\x1b[0;1;32m",
      "\x1b[0;1;31m", "\x1b[m", "\x1b[5;10H", "\x1b[5;1H", "\x1b[6;1f", "\x1b[3C", "\x1b[2D", "\x1b[K",
      "\x1b[s", "\x1b" "7", "\x1b", "[", "0;1;3", "1m", "H", "\x1b[?25l", std::string(45, ';'), "\x1b[1;2;3m",
  };
  // A fixed seed, with plain remainders instead of a library distribution, gives the same sends on
  // every run, so a failing round and send number can be found again.
  std::mt19937 rng(7);
  for (int round = 0; round < 200; ++round) {
    // Both memories live through all 40 sends of a round, so a state that goes wrong in one send
    // can still show up in a later one.
    LineMemory by_send, by_filter;
    std::string scratch;
    for (int i = 0; i < 40; ++i) {
      std::string in;
      for (int k = 1 + static_cast<int>(rng() % 4); k > 0; --k) in += pieces[rng() % pieces.size()];
      std::string want;
      by_filter.filter(in, want);
      ASSERT_EQ(std::string(by_send.send(in, scratch)), want) << "round " << round << " send " << i;
    }
  }
}

TEST(LineMemory, ForgetSendsTheNextColourAgain) {
  LineMemory m;
  std::string out;
  m.filter("\x1b[0;1;31mA", out);
  // Without this the second sequence would be left out, since the same colour is still in force.
  m.forget();
  m.filter("\x1b[0;1;31mB", out);
  EXPECT_EQ(out, "\x1b[0;1;31mA\x1b[0;1;31mB");
}

#ifdef VARDELO_HAVE_VTERM

// Random output of the kind the door sends: text, line ends, colour
// sequences (often repeated), cursor moves and erasing, cut at random places.
TEST(LineMemory, RenderedScreenIsTheSameCellForCell) {
  const std::vector<std::string> pieces = {
      "\x1b[0;37;40m", "\x1b[0;1;31m", "\x1b[0;1;44m", "\x1b[0m", "\x1b[1m", "\x1b[5;47m", "\x1b[0;1;33m",
      "\x1b[2J", "\x1b[K", "\x1b[3;7f", "\x1b[20;1H", "\x1b[2A", "\x1b[s", "\x1b[u", "\r\n", "\b \b",
      "text ", "x", "\xb3\xc4", "\x1b[0;37;40mq",
      // Moves to where the cursor may stand or near it.
      "\x1b[3;12f", "\x1b[3;1f", "\x1b[4;1f", "\x1b[3;5H", "\x1b[20;7f", "\x1b[21;1f", "\x1b[24;1f",
      "\x1b[25;1f", "\x1b[3C", "\x1b[D", "\x1b[1;75f", "\r", "\a", "words on a row ",
  };
  std::mt19937 rng(7);
  for (int round = 0; round < 20; ++round) {
    std::string stream;
    for (int i = 0; i < 400; ++i) stream += pieces[rng() % pieces.size()];
    std::vector<std::string> sends;
    // Cuts the stream into sends of 1 to 40 bytes, which may split an escape sequence. substr
    // shortens the last piece at the end of the stream, and moving on by the real size keeps the
    // joined sends equal to the stream.
    for (std::size_t at = 0; at < stream.size();) {
      sends.push_back(stream.substr(at, 1 + rng() % 40));
      at += sends.back().size();
    }
    testlib::LineFilteredRun run = testlib::run_line_filtered(sends);
    ASSERT_EQ(run.difference, "") << "round " << round;
    // Equal screens alone would also come from a filter that passes everything on, so each round
    // must save at least one byte.
    EXPECT_LT(run.filtered_bytes, run.plain_bytes);
  }
}

#endif

}  // namespace
