// The visual editor as the caller sees it: whole runs of visual_edit on
// queued keys, the caller's screen rendered by a terminal emulator.
#include <random>
#include <string>
#include <vector>

#include "testlib/vterm_screen.h"
#include "visual_fixture.h"

using editor::visual_state;

namespace {

// At a multiple of five the result ends in a space, as words_to(70) does at column 70, so letters
// appended to it start a new word.
std::string words_to(int n) {
  std::string s;
  while (static_cast<int>(s.size()) < n) s += "word ";
  s.resize(static_cast<std::size_t>(n));
  return s;
}

// The text sent after the last move to (row, col), colour changes skipped, up
// to the next other control sequence.
std::string text_at(const std::string& out, int row, int col) {
  const std::string go = "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "f";
  // Searching from the end picks the latest drawing at that place, so a label that was redrawn is
  // read in its final form.
  std::size_t p = out.rfind(go);
  if (p == std::string::npos) return "(not sent)";
  p += go.size();
  std::string s;
  while (p < out.size()) {
    if (out[p] == '\x1b') {
      // The letter that ends the sequence decides: "m" is a colour change and is stepped over,
      // another ending or a sequence cut short ends the text.
      std::size_t e = out.find_first_of("ABCDHJKfm", p + 1);
      if (e == std::string::npos || out[e] != 'm') break;
      p = e + 1;
      continue;
    }
    s += out[p++];
  }
  return s;
}

class VisualScreen : public VisualFixture {
 protected:
  void restart() {
    TearDown();
    line_ = nullptr;
    screen.clear();
    sent.clear();
    idle_after_input_ = 0;
    SetUp();
  }
  // Every message line stays inside the window and the cursor on its line.
  void expect_cursor_sane() {
    const auto& v = visual_state();
    const int max = editor::editor_state().max_message_lines;
    ASSERT_GE(cur(), 1);
    ASSERT_LE(cur(), max);
    ASSERT_GE(cur(), v.window_top);
    ASSERT_LT(cur(), v.window_top + v.window_height);
    ASSERT_GE(col(), 1);
    ASSERT_LE(col(), static_cast<int>(editor::draft().lines.line[cur()].size()) + 1);
  }
};

#ifdef VARDELO_HAVE_VTERM

TEST_F(VisualScreen, LayoutOnALocal25RowConsole) {
  local_caller();
  editor::editor_state().max_message_lines = 10;
  text({"Hello there", "second line"});
  keys("\x1b");  // the local Escape leaves at once
  editor::visual_edit();
  testlib::VtermScreen vt(25, 80);
  vt.feed(screen);
  EXPECT_EQ(vt.row(0).substr(0, 5), "Date:");
  // The box's code page 437 bytes, as sent at column 61 of rows 1 to 4.
  EXPECT_EQ(text_at(screen, 1, 61), "\xDA\xC4Visual Editor\xC4\xBF");
  EXPECT_EQ(text_at(screen, 2, 61), "\xB3  Insert Mode  \xB3");
  EXPECT_EQ(text_at(screen, 3, 61), "\xB3 (Ctrl-Z)=Help \xB3");
  EXPECT_EQ(text_at(screen, 4, 61), "\xC0\xC4(Escape)=Exit\xC4\xD9");
  EXPECT_EQ(vt.row(1).substr(63, 11), "Insert Mode");
  EXPECT_EQ(vt.row(5), std::string(72, '-'));
  EXPECT_EQ(vt.row(6), "Hello there");
  EXPECT_EQ(vt.row(7), "second line");
  for (int r = 8; r <= 15; ++r) EXPECT_EQ(vt.row(r), "") << r;
  for (int r = 16; r <= 20; ++r) EXPECT_EQ(vt.row(r), "--") << r;  // lines 11 to 15
  EXPECT_EQ(vt.row(21), "");
  EXPECT_EQ(vt.row(22).substr(0, 1), "(");  // the time line
  EXPECT_NE(vt.row(22).find("left)"), std::string::npos);
  EXPECT_EQ(visual_state().window_height, 15);
  // The fixture sets session_ending after more than 3000 ms of waiting without input, so false
  // here means that Escape ended the run and not the timeout.
  EXPECT_FALSE(support::session_state().session_ending);
  EXPECT_TRUE(terminal::input_state().sysop_keys_enabled);
}

TEST_F(VisualScreen, PagingMovesTwelveLines) {
  local_caller();
  std::vector<std::string> t;
  for (int i = 1; i <= 40; ++i) t.push_back("line " + std::to_string(i));
  text(t);
  keys("\x12");  // Ctrl-R: from line 40 (window from 33) up by 12
  keys("\x1b");
  editor::visual_edit();
  // The window and the cursor both go up by 12, from 33 to 21 and from 40 to 28, so the cursor
  // keeps its place seven rows below the top of the window.
  EXPECT_EQ(visual_state().window_top, 21);
  EXPECT_EQ(cur(), 28);
  testlib::VtermScreen vt(25, 80);
  vt.feed(screen);
  EXPECT_EQ(vt.row(6), "line 21");
  EXPECT_EQ(vt.row(20), "line 35");
}

TEST_F(VisualScreen, RemoteCallerWithPageLength8GetsStatusTopRows) {
  remote_caller(8);
  text({"only line"});
  keys("\x1b");  // Escape and then nothing: leaves after half a second
  editor::visual_edit();
  // A lone Escape could be the start of a key sequence, so the editor waits before it takes it as
  // the exit key. The upper bound keeps that wait well short of the fixture's 3000 ms.
  EXPECT_GE(clock_.idled_ms(), 500);
  EXPECT_LT(clock_.idled_ms(), 1000);
  EXPECT_FALSE(support::session_state().session_ending);
  EXPECT_EQ(visual_state().screen_rows, 23);
  testlib::VtermScreen vt(25, 80);
  vt.feed(sent);
  EXPECT_EQ(vt.row(6), "only line");
  EXPECT_EQ(vt.row(5), std::string(72, '-'));
  EXPECT_NE(vt.row(22).find("left)"), std::string::npos);
}

TEST_F(VisualScreen, TypingAtTheMarginOnScreen) {
  struct Case { const char* what; std::string typed; std::string row6, row7; int line_after, col_after; };
  const Case cases[] = {
      {"the last word moves with the cursor", words_to(70) + "abcde", "word word word word word word word word word word word word word word",
       "abcde", 2, 6},
      {"a line without spaces goes on at column 1", std::string(75, 'x'), std::string(72, 'x'), "xxx", 2, 4},
      {"a space at column 73 is not stored", words_to(70) + "ab z", words_to(70) + "ab", "z", 2, 2},
  };
  for (const Case& c : cases) {
    restart();
    remote_caller();
    text({});
    // No Escape is queued, so the run ends through the idle timeout and the cursor is still where
    // the typing left it.
    keys(c.typed);
    editor::visual_edit();  // ends when the keys run out
    EXPECT_EQ(cur(), c.line_after) << c.what;
    EXPECT_EQ(col(), c.col_after) << c.what;
    testlib::VtermScreen vt(25, 80);
    vt.feed(sent);
    EXPECT_EQ(vt.row(6), c.row6) << c.what;
    EXPECT_EQ(vt.row(7), c.row7) << c.what;
  }
}

TEST_F(VisualScreen, EscapeSequencesMoveTheCursor) {
  struct Case { const char* seq; int line_after; std::string line3; };
  // The cursor starts behind the last text line, here after "three", so a stray character shows up
  // at its end. One literal is split before "A" because a hex escape takes in the hex digits that
  // follow it.
  const Case cases[] = {
      {"\x1b[A", 2, "three"}, {"\x1b" "A", 2, "three"}, {"\x1bOA", 2, "three"}, {"\x1b[OA", 2, "three"},
      {"\x1b[D\x1b[D\x1b[B", 4, "three"},  // left twice, down past the last text line
      {"\x1bx", 3, "threex"},             // not in the table: typed alone
      {"\x1b\xFF", 3, "three"},           // 0xFF is no key
  };
  for (const Case& c : cases) {
    restart();
    remote_caller();
    text({"one", "two", "three"});
    keys(c.seq);
    keys("\x1b");
    editor::visual_edit();
    // The + 1 skips the leading Escape, so that a failure message does not begin with a control
    // character.
    EXPECT_EQ(cur(), c.line_after) << c.seq + 1;
    EXPECT_EQ(line(3), c.line3) << c.seq + 1;
    EXPECT_FALSE(support::session_state().session_ending) << c.seq + 1;
  }
}

TEST_F(VisualScreen, ModernTerminalKeys) {
  struct Case { const char* what; std::string seq; int line_after; std::string line3; };
  const std::string long_params = "\x1b[" + std::string(1000, '1') + "m";
  const Case cases[] = {
      {"Home ~1", "\x1b[1~X", 3, "Xthree"},    {"Home ~7", "\x1b[7~X", 3, "Xthree"},
      {"Home CSI H", "\x1b[HX", 3, "Xthree"},   {"Home SS3 H", "\x1bOHX", 3, "Xthree"},
      {"End ~4", "\x1b[H\x1b[4~X", 3, "threeX"}, {"End ~8", "\x1b[H\x1b[8~X", 3, "threeX"},
      {"End CSI F", "\x1b[H\x1b[FX", 3, "threeX"}, {"End SS3 F", "\x1b[H\x1bOFX", 3, "threeX"},
      {"Delete ~3", "\x1b[H\x1b[3~", 3, "hree"},
      {"Insert ~2 toggles to overtype", "\x1b[H\x1b[2~X", 3, "Xhree"},
      {"PgDn ~6", "\x1b[6~", 15, "three"},
      {"PgUp ~5 after PgDn", "\x1b[6~\x1b[5~", 3, "three"},
      {"unknown CSI is no key", "\x1b[1;5P\x1b[200~\x1b[?25h", 3, "three"},
      {"1000 parameter bytes", long_params, 3, "three"},
      {"DEL deletes left", "\x7f\x7f", 3, "thr"},
      {"after an 8, DEL is Delete", "\x08\x1b[H\x7f", 3, "hre"},
  };
  for (const Case& c : cases) {
    restart();
    remote_caller();
    // Set for each case, because the cases with Home and X expect an insertion. In overtype mode
    // they would give "Xhree", which is what the Insert case looks for after its toggle.
    visual_state().insert_mode = true;
    text({"one", "two", "three"});
    keys(c.seq);
    keys("\x1b");
    editor::visual_edit();
    EXPECT_EQ(cur(), c.line_after) << c.what;
    EXPECT_EQ(line(3), c.line3) << c.what;
    EXPECT_FALSE(support::session_state().session_ending) << c.what;
  }
}

TEST_F(VisualScreen, BackspaceAtColumnOne) {
  for (bool insert : {true, false}) {
    restart();
    remote_caller();
    visual_state().insert_mode = insert;
    text({"first", "second"});
    keys("\x17\x08");  // column 1, Backspace
    editor::visual_edit();
    testlib::VtermScreen vt(25, 80);
    vt.feed(sent);
    if (insert) {
      EXPECT_EQ(line(1), "first second");
      EXPECT_EQ(line(2), "");
      EXPECT_EQ(vt.row(6), "first second");
      EXPECT_EQ(vt.row(7), "");
      EXPECT_EQ(editor::draft().lines.count, 1);
    } else {
      EXPECT_EQ(line(1), "first");
      EXPECT_EQ(line(2), "second");
      EXPECT_EQ(cur(), 1);
      EXPECT_EQ(col(), 6);
      EXPECT_EQ(text_at(sent, 2, 61), "\xB3 Overtype Mode \xB3");
    }
  }
}

TEST_F(VisualScreen, ReflowAndRefusedJoinOnScreen) {
  remote_caller();
  text({"one two", "three", "four five", "", "next"});
  keys("\x05\x05\x05\x05\x02");  // up to line 1, Ctrl-B
  editor::visual_edit();
  testlib::VtermScreen vt(25, 80);
  vt.feed(sent);
  EXPECT_EQ(vt.row(6), "one two three four five");
  EXPECT_EQ(vt.row(7), "");
  EXPECT_EQ(vt.row(8), "next");
  EXPECT_EQ(vt.row(9), "");   // stale rows are cleared
  EXPECT_EQ(vt.row(10), "");

  restart();
  remote_caller();
  // With the joining space these would make 40 + 1 + 39 = 80 characters, one more than a join
  // accepts, so both lines must stay as they are.
  const std::string a(40, 'a'), b(39, 'b');
  text({a, b});
  keys("\x05\x0a");  // up, Ctrl-J
  editor::visual_edit();
  vt.feed(sent);
  EXPECT_EQ(line(1), a);
  EXPECT_EQ(line(2), b);
}

// The caller's line leaves out colour sequences and cursor moves that change
// nothing and shortens moves: the screen is the same cell for cell after
// every piece of output, and typing a plain paragraph costs about a byte per
// key.
TEST_F(VisualScreen, WhatChangesNothingLeftOutKeepsTheCallersScreen) {
  struct Flow {
    const char* what;
    std::vector<std::string> text;
    std::string keys;
  };
  const Flow flows[] = {
      {"typing a paragraph", {}, words_to(300)},
      {"reflow, joins and deletes", {"one two", "three", "four five", "", "next"},
       "\x05\x05\x05\x05\x02\x0a\x19" "abc\x08\x08\x07\x07\x18\x18\x03\x12"},
      {"paging through a long text", std::vector<std::string>(60, "a line of the text"), "\x03\x03\x03\x12\x12" "xyz"},
      {"typing past the window's end", {}, words_to(1367)},
      {"moving about and typing in the middle", {"the first line of text", "a second one", "", "third"},
       "\x04\x04\x06\x06\x01\x13\x13\x18\x18\x05xy\x17\x10z\x17\x14\x19\x0e\r\x07q"},
  };
  for (const Flow& f : flows) {
    restart();
    std::vector<std::string> pieces;
    terminal::set_serial_sink([&](std::string_view p) { pieces.emplace_back(p); });
    remote_caller();
    text(f.text);
    keys(f.keys);
    editor::visual_edit();
    testlib::LineFilteredRun run = testlib::run_line_filtered(pieces);
    EXPECT_EQ(run.difference, "") << f.what;
    EXPECT_LT(run.filtered_bytes, run.plain_bytes) << f.what;
    if (f.text.empty()) {
      EXPECT_LE(run.filtered_bytes, 2 * f.keys.size() + 2000) << f.what;
    }
  }
}

// What the editor leaves out (blanks at a row's end, moves made again at
// once) and what it sends shorter (one or two blanked columns as spaces)
// leave the caller's screen as a full redraw of the same text shows it, after
// keys of every kind; and a typed paragraph costs what a bench counts.
TEST_F(VisualScreen, ShorterOutputLeavesTheScreenOfAFullRedraw) {
  std::string paragraph =
      "the caller types a plain paragraph without pressing Enter and the editor wraps the words "
      "at the end of each row as they come, the way people write a comment to the sysop.";
  const std::string sentence = paragraph;
  for (int i = 1; i < 8; ++i) paragraph += " " + sentence;
  std::mt19937 rng(7);
  const char common[] = "abc de.  \r\x02\x08\x0a\x0e\x14\x19\x03\x12\x05\x18\x13\x04\x01\x06\x07\x09\x16\x17 ";
  std::string any;
  for (int i = 0; i < 3000; ++i) any += common[rng() % (sizeof common - 1)];
  struct Flow {
    const char* what;
    std::vector<std::string> text;
    std::string keys;
  };
  const Flow flows[] = {
      {"a typed paragraph", {}, paragraph},
      {"splits and carried words in the middle of rows", {words_to(70), words_to(40) + "   ", "", "end"},
       "\x05\x01\x04\x04\x04\x04xyzzy\r\x18\x06\x06  qq\x05\x0e\x14" + words_to(60) + "\r\x19" "ab cd"},
      {"any keys", {"The quick brown fox.", "jumps over", "", "  the lazy dog"}, any},
  };
  for (const Flow& f : flows) {
    restart();
    std::vector<std::string> pieces;
    terminal::set_serial_sink([&](std::string_view p) { pieces.emplace_back(p); });
    remote_caller();
    editor::editor_state().max_message_lines = 40;
    text(f.text);
    editor::set_geometry();
    editor::editor_state().edit_line_no = 1;
    editor::draw_editor_screen();
    const std::size_t drawing = testlib::run_line_filtered(pieces).filtered_bytes;
    keys(f.keys);
    while (input_left() && !support::session_state().session_ending) {
      const std::uint8_t k = editor::read_visual_key();
      if (k == 27 || k == 21 || k == 15 || k == 17 || k == 26) continue;  // leave, prompts
      editor::perform_key(k);
      if (terminal::more_state().line_count >= terminal::kLinesRedraw) editor::draw_editor_screen();
    }
    editor::place_cursor();
    const testlib::LineFilteredRun run = testlib::run_line_filtered(pieces);
    EXPECT_EQ(run.difference, "") << f.what;
    testlib::VtermScreen typed(25, 80), redrawn(25, 80);
    for (const std::string& p : pieces) typed.feed(p);
    pieces.clear();
    editor::draw_editor_screen();
    for (const std::string& p : pieces) redrawn.feed(p);
    EXPECT_EQ(testlib::screen_difference(typed, redrawn), "") << f.what;
    if (&f == &flows[0]) {
      // Little more than a byte a key: the words carried down, the window's
      // scroll.
      EXPECT_LE(run.filtered_bytes - drawing, f.keys.size() * 117 / 100) << f.what;
    }
  }
}

// The time line at each turn of the minute: only the numbers that changed
// go, in their colours, while they keep their widths; the screen is the one
// a full redraw draws.
TEST_F(VisualScreen, TimeLineSendsTheMinutesThatChanged) {
  remote_caller();
  text({"some text"});
  ready(1, 10);
  std::vector<std::string> pieces;
  terminal::set_serial_sink([&](std::string_view p) { pieces.emplace_back(p); });
  testlib::VtermScreen shown(25, 80);
  shown.feed(sent);
  int partial = 0;
  std::string before = shown.row(22);
  for (int minute = 1; minute <= 14; ++minute) {
    clock_.advance_ms(60'000);
    pieces.clear();
    editor::redraw_window();
    std::string bytes;
    for (const std::string& p : pieces) bytes += p;
    shown.feed(bytes);
    const bool whole = bytes.find("used") != std::string::npos;
    if (!whole) ++partial;
    // Nine to ten minutes used widens the line.
    EXPECT_EQ(whole, before.rfind("(9 used", 0) == 0) << minute;
    EXPECT_LT(bytes.size(), whole ? 80u : 45u) << minute;
    pieces.clear();
    editor::draw_editor_screen();
    testlib::VtermScreen redrawn(25, 80);
    for (const std::string& p : pieces) redrawn.feed(p);
    ASSERT_EQ(testlib::screen_difference(shown, redrawn), "") << minute;
    EXPECT_NE(shown.row(22), before) << minute;
    before = shown.row(22);
  }
  EXPECT_EQ(partial, 13);  // one widening in fourteen turns
}

#endif  // VARDELO_HAVE_VTERM

TEST_F(VisualScreen, PastedTextKeepsEveryLineThatFits) {
  remote_caller();
  text({});
  std::string paste;
  for (int i = 1; i <= 300; ++i) paste += "line " + std::to_string(i) + " of the pasted text\r\n";
  keys(paste);
  editor::visual_edit();
  // Every line up to the last one as pasted; what did not fit is refused
  // with a beep, not run into the last line.
  for (int i = 1; i <= 99; ++i) ASSERT_EQ(line(i), "line " + std::to_string(i) + " of the pasted text") << i;
  EXPECT_EQ(editor::draft().lines.count, 99);
  EXPECT_EQ(cur(), 99);
  EXPECT_EQ(col(), 27);
  EXPECT_NE(sent.find('\x07'), std::string::npos);
}

TEST_F(VisualScreen, AnyKeyStreamKeepsTheCursorInTheWindow) {
  for (int max : {20, 255}) {
    restart();
    remote_caller(max == 20 ? 12 : 0);
    editor::editor_state().max_message_lines = static_cast<std::int16_t>(max);
    text({"The quick brown fox.", "jumps over", "", "  the lazy dog"});
    editor::set_geometry();
    editor::editor_state().edit_line_no = 1;
    editor::draw_editor_screen();
    // A fixed seed gives the same keys on every run, so a failure can be repeated.
    std::mt19937 rng(static_cast<unsigned>(max));
    const char common[] = "abc de.\r\x02\x08\x0a\x0e\x14\x19\x03\x12\x05\x18\x13\x04\x01\x06\x07\x09\x10\x16\x17 ";
    std::string burst;
    for (int i = 0; i < 10000; ++i) {
      // About one key in four is an arbitrary byte; the others come from the list of text and
      // editing keys, so that the text keeps changing. The - 1 leaves out the list's closing zero.
      if (rng() % 4 == 0) burst += static_cast<char>(rng() % 256);
      else burst += common[rng() % (sizeof common - 1)];
    }
    keys(burst);
    while (input_left() && !support::session_state().session_ending) {
      const std::uint8_t k = editor::read_visual_key();
      if (k == 27 || k == 21 || k == 15 || k == 17 || k == 26) continue;  // leave, prompts
      editor::perform_key(k);
      // visual_edit is not running here, so the test itself carries out a pending redraw, before
      // the cursor is checked against the window.
      if (terminal::more_state().line_count >= terminal::kLinesRedraw) editor::draw_editor_screen();
      expect_cursor_sane();
      if (HasFatalFailure()) return;
    }
  }
}

TEST_F(VisualScreen, HangUpInsideASequenceEndsTheEditor) {
  remote_caller();
  text({"kept"});
  keys("\x1b[");
  // This replaces the fixture's idle rule, so session_ending can no longer come from the timeout:
  // the editor has to end because the carrier is gone while it waits for the rest of the sequence.
  clock_.on_idle = [this](int) {
    if (!input_left()) line_->carrier_on = false;
  };
  editor::visual_edit();
  EXPECT_TRUE(support::session_state().session_ending);
  EXPECT_TRUE(terminal::input_state().sysop_keys_enabled);
  EXPECT_EQ(line(1), "kept");
}

TEST_F(VisualScreen, ScanCodesFromEachSide) {
  remote_caller();
  text({"one", "two", "three"});
  std::vector<int> handed;
  // Starts as true so that the check below fails if the handler is never called.
  bool keys_enabled_inside = true;
  editor::set_editor_sysop_key([&](std::uint8_t scan) {
    handed.push_back(scan);
    keys_enabled_inside = terminal::input_state().sysop_keys_enabled;
  });
  // The sysop's keyboard (typed ahead): Up is the sysop's time key.
  terminal::input_state().typeahead += std::string("\0\x48", 2);
  // The caller's line: Up moves, F2 is ignored.
  keys(std::string("\0\x48\0\x3C", 4));
  editor::visual_edit();
  // The handler holds references to locals of this test, so it must be removed before they go out
  // of scope.
  editor::set_editor_sysop_key({});
  EXPECT_EQ(handed, std::vector<int>{0x48});
  EXPECT_FALSE(keys_enabled_inside);
  EXPECT_EQ(cur(), 2);
}

}  // namespace
