// The visual editor's text operations as tables: reflow, word moves, word
// deletion, joins, typing at the margin, and the screen geometry.
#include <string>
#include <vector>

#include "platform/telnet_line.h"
#include "testlib/fake_line.h"
#include "visual_fixture.h"

using editor::visual_state;

namespace {

using Lines = std::vector<std::string>;

class VisualText : public VisualFixture {
 protected:
  // Starts each test with a remote caller, so that the tests can look in "sent" for what the
  // operations put on the line.
  void SetUp() override {
    VisualFixture::SetUp();
    remote_caller();
  }
  Lines lines(int n) const {
    Lines out;
    for (int i = 1; i <= n; ++i) out.push_back(line(i));
    return out;
  }
};

TEST_F(VisualText, GeometryFromPageLengthAndStatusTop) {
  // In these rows the height is the screen rows less 8, and the step is the height less 3 but at
  // least 1. A page of 20 gives 12 and 9; a page of 10 gives 2, where 2 - 3 would be negative.
  struct Case { bool local; int page; int rows, height, step; };
  const Case cases[] = {
      {true, 8, 23, 15, 12},    // the local caller always gets status_top
      {false, 8, 23, 15, 12},   // below 10: status_top
      {false, 0, 23, 15, 12},
      {false, 255, 23, 15, 12}, // above status_top
      {false, 20, 20, 12, 9},
      {false, 10, 10, 2, 1},    // the step never drops to zero or below
  };
  for (const Case& c : cases) {
    support::session_state().local_caller = c.local;
    hostfiles::current_user().record.set_u8(hostfiles::user::page_length, static_cast<std::uint8_t>(c.page));
    editor::set_geometry();
    EXPECT_EQ(visual_state().screen_rows, c.rows) << c.page;
    EXPECT_EQ(visual_state().window_height, c.height) << c.page;
    EXPECT_EQ(visual_state().scroll_step, c.step) << c.page;
  }
}

TEST_F(VisualText, GeometryFromTheWindowSizeTelnetReported) {
  struct Case { int naws_rows; int rows; };
  const Case cases[] = {{20, 20}, {0, 12}, {10000, 23}, {5, 23}};  // 0: the page length (12)
  for (const Case& c : cases) {
    support::session_state().local_caller = false;
    hostfiles::current_user().record.set_u8(hostfiles::user::page_length, 12);
    auto fake = std::make_unique<testlib::FakeLine>();
    // A Telnet window size report: the opening bytes, then the width as two bytes, 0x0050 for 80
    // columns. The length is passed explicitly because the zero byte would otherwise end the
    // string.
    std::string naws("\xFF\xFA\x1F\x00\x50", 5);
    // The height follows with its high byte first, so 10000 is sent as 0x27 0x10.
    naws += static_cast<char>(c.naws_rows >> 8);
    naws += static_cast<char>(c.naws_rows & 0xFF);
    fake->incoming = naws + "\xFF\xF0";
    terminal::SerialConfig cfg;
    cfg.comm_port = 1;
    cfg.bios_driver = false;
    ASSERT_TRUE(terminal::com_open_line(platform::with_telnet(std::move(fake), platform::TelnetMode::On), cfg));
    // Gives the line a chance to take in the waiting report before set_geometry asks for the size.
    terminal::com_service();
    editor::set_geometry();
    EXPECT_EQ(visual_state().screen_rows, c.rows) << c.naws_rows;
    // Each round opens a line of its own, so this one is dropped before the next is opened.
    terminal::serial_reset_for_tests();
  }
}

TEST_F(VisualText, ReformatParagraph) {
  struct Case { const char* what; Lines in; int from; Lines out; int cursor_after; };
  const Case cases[] = {
      {"short lines fill and emptied lines go",
       {"one two", "three", "four five", "", "next"}, 1,
       {"one two three four five", "", "next", "", ""}, 2},
      {"two spaces after a sentence end",
       {"End.", "Why?", "So!", "go"}, 1,
       {"End.  Why?  So!  go", "", "", ""}, 2},
      {"an indented line ends the paragraph",
       {"alpha", "beta", "  indented", "gamma"}, 1,
       {"alpha beta", "  indented", "gamma", ""}, 2},
      {"an empty first line is filled too",
       {"", "word here", ""}, 1,
       {"word here", "", ""}, 2},
      {"a word that does not fit starts the next line",
       {std::string(66, 'a'), "bbbbb ccc", "dd"}, 1,
       {std::string(66, 'a'), "bbbbb ccc dd", ""}, 3},
      {"a word that just fits (line stays within 72)",
       {std::string(66, 'a'), "bbbb ccc"}, 1,
       {std::string(66, 'a') + " bbbb", "ccc"}, 3},
  };
  for (const Case& c : cases) {
    text(c.in);
    ready(c.from, 1);
    editor::reformat_paragraph();
    EXPECT_EQ(lines(static_cast<int>(c.out.size())), c.out) << c.what;
    EXPECT_EQ(cur(), c.cursor_after) << c.what;
  }
}

TEST_F(VisualText, WordMoves) {
  // Both moves start from the same column. Digits and the underscore belong to a word, so from
  // column 8 the right move passes all of "world_2" and stops at 16. From column 10 the left move
  // goes to "hello" in column 1 and not to the start of the word it is in.
  struct Case { const char* line; int from; int right; int left; };
  // "hello, world_2 x"  columns: h=1 ,=6 w=8 x=16, end=17
  const Case cases[] = {
      {"hello, world_2 x", 1, 8, 1},    // right: through the word and separators
      {"hello, world_2 x", 6, 8, 1},    // on a separator: to the next word
      {"hello, world_2 x", 10, 16, 1},  // left from inside a word: the previous word
      {"hello, world_2 x", 17, 17, 16}, // past the end: right stays, left to the last word
      {"hello, world_2 x", 8, 16, 1},
      {"   lead", 1, 4, 1},
  };
  for (const Case& c : cases) {
    text({c.line});
    ready(1, c.from);
    editor::word_right();
    EXPECT_EQ(col(), c.right) << c.line << " from " << c.from;
    // word_right has moved the cursor, so it is put back before the left move is tried.
    visual_state().edit_col = static_cast<std::int16_t>(c.from);
    editor::word_left();
    EXPECT_EQ(col(), c.left) << c.line << " from " << c.from;
  }
}

TEST_F(VisualText, DeleteSplitAndJoin) {
  const std::string full(80, 'q');
  struct Case { const char* what; Lines in; int at; void (*op)(); Lines out; };
  const Case cases[] = {
      {"word and nothing after it", {"abc def"}, 1, &editor::delete_word, {" def"}},
      {"spaces up to the next word", {"abc   def"}, 4, &editor::delete_word, {"abcdef"}},
      {"a separator takes the word after it", {"a,bc d"}, 2, &editor::delete_word, {"a d"}},
      {"at the end it joins", {"abc", "def"}, 4, &editor::delete_word, {"abc def", ""}},
      {"join trims the ends and adds one space", {"abc  ", "  def"}, 1, &editor::join_next_line, {"abc   def", ""}},
      {"join 40 + 38", {std::string(40, 'a'), std::string(38, 'b')}, 1, &editor::join_next_line,
       {std::string(40, 'a') + " " + std::string(38, 'b'), ""}},
      {"join refuses at 79", {std::string(40, 'a'), std::string(39, 'b')}, 1, &editor::join_next_line,
       {std::string(40, 'a'), std::string(39, 'b')}},
      {"delete a character", {"abcd"}, 2, &editor::delete_char, {"acd"}},
      {"a split at column 1 moves all 80 characters", {full}, 1, &editor::split_line, {"", full}},
  };
  for (const Case& c : cases) {
    text(c.in);
    ready(1, c.at);
    c.op();
    EXPECT_EQ(lines(static_cast<int>(c.out.size())), c.out) << c.what;
  }
}

// Words of four letters and a space: "word word ... " reaching column n.
std::string words_to(int n) {
  std::string s;
  while (static_cast<int>(s.size()) < n) s += "word ";
  // words_to(75) ends in a space at column 75, so "abcde" behind it is a word of its own in
  // columns 76 to 80.
  s.resize(static_cast<std::size_t>(n));
  return s;
}

TEST_F(VisualText, TypingAtTheMargin) {
  struct Case { const char* what; bool insert; std::string line; int at; char ch; Lines out; int line_after, col_after; };
  const Case cases[] = {
      {"past 72 the last word moves with the cursor", true, words_to(70) + "ab", 73, 'c',
       {words_to(70), "abc"}, 2, 4},
      {"a space at 73 starts a new line unstored", true, words_to(70) + "ab", 73, ' ',
       {words_to(70) + "ab", ""}, 2, 1},
      {"no spaces: the next line at column 1", true, std::string(72, 'x'), 73, 'y',
       {std::string(72, 'x'), "y"}, 2, 2},
      {"insert into a full line wraps first", true, words_to(70) + "ab", 1, 'Q',
       {"Q" + words_to(70), "ab"}, 1, 2},
      {"overtype inside the line just replaces", false, "abc", 2, 'X', {"aXc"}, 1, 3},
      {"overtype past the end pads", false, "ab", 3, 'X', {"abX"}, 1, 4},
      // Lines of 80 characters come from quotations and stored text.
      {"after 80 characters without spaces: the next line", true, std::string(80, 'x'), 81, 'y',
       {std::string(80, 'x'), "y"}, 2, 2},
      {"after 80 characters of words: the last word moves", true, words_to(75) + "abcde", 81, 'f',
       {words_to(75), "abcdef"}, 2, 7},
      {"into 80 characters of words", true, words_to(75) + "abcde", 1, 'Q',
       {"Q" + words_to(75), "abcde"}, 1, 2},
      {"overtype on column 80 of 80 without spaces", false, std::string(80, 'x'), 80, 'y',
       {std::string(80, 'x'), "y"}, 2, 2},
  };
  for (const Case& c : cases) {
    text({c.line});
    visual_state().insert_mode = c.insert;
    // Cleared before ready(), so the check for column 81 covers the drawing of the screen as well
    // as the typed character.
    sent.clear();
    ready(1, c.at);
    editor::type_char(static_cast<std::uint8_t>(c.ch));
    EXPECT_EQ(lines(static_cast<int>(c.out.size())), c.out) << c.what;
    EXPECT_EQ(cur(), c.line_after) << c.what;
    EXPECT_EQ(col(), c.col_after) << c.what;
    // The cursor is never sent past the screen's 80 columns.
    EXPECT_EQ(sent.find(";81f"), std::string::npos) << c.what;
  }
}

// The last line has no line below it: Enter there neither splits nor moves
// the cursor in front of the text, and what is typed after it is refused
// with a beep until another key.
TEST_F(VisualText, TheLastLineTakesNoTextItHasNoRoomFor) {
  // In the cursor key case the Enter and the first "z" are refused, the two control keys end the
  // refusal with the cursor at column 10 again, and "y" is then stored there, which leaves column
  // 11. An empty last line still has room, so "ab" goes in without a beep.
  struct Case { const char* what; bool insert; std::string last; int at; std::string keys; std::string after; int col_after; bool beeps; };
  const std::string full = words_to(70) + "ab";
  const Case cases[] = {
      {"typing past the margin", true, full, 73, "c", full, 73, true},
      {"Enter at the end, then typing", true, "last line", 10, "\rzz", "last line", 10, true},
      {"Enter inside the line", true, "last line", 5, "\rz", "last line", 5, true},
      {"Enter in overtype mode", false, "last line", 1, "\rz", "last line", 1, true},
      {"a paste's CR LF", true, "last line", 10, "\r\nz\r\nz", "last line", 10, true},
      {"a cursor key ends the refusal", true, "last line", 10, "\rz\x13\x10y", "last liney", 11, true},
      {"an empty last line takes the typing", true, "", 1, "\rab", "ab", 3, false},
  };
  for (const Case& c : cases) {
    // A case can end while typing is still being refused, and that must not reach the next one.
    // The insert mode is set after this call so that the reset cannot undo it.
    editor::reset_visual_for_tests();
    editor::editor_state().max_message_lines = 2;
    text({"first", c.last});
    visual_state().insert_mode = c.insert;
    ready(2, c.at);
    sent.clear();
    for (char k : c.keys) editor::perform_key(static_cast<std::uint8_t>(k));
    EXPECT_EQ(lines(2), (Lines{"first", c.after})) << c.what;
    EXPECT_EQ(cur(), 2) << c.what;
    EXPECT_EQ(col(), c.col_after) << c.what;
    // Compared in both directions: a refusal must beep, and typing that was accepted must not.
    EXPECT_EQ(sent.find('\x07') != std::string::npos, c.beeps) << c.what;
  }
}

}  // namespace
