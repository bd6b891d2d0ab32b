// Line editor operations as tables: the wrap point, insertion and removal at
// a line, the Old;New edit, the quotation rule, and typed lines that wrap.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "editor/entry.h"
#include "editor/line_editor.h"
#include "hostfiles/call_files.h"
#include "msgbase/reader.h"
#include "terminal/output_fixture.h"
#include "testlib/settings.h"

namespace {

using editor::editor_state;

class LineOps : public OutputFixture {
 protected:
  void set_text(const std::vector<std::string>& text, int max_lines) {
    auto& l = editor::draft().lines;
    for (auto& s : l.line) s.clear();
    for (std::size_t i = 0; i < text.size(); ++i) l.line[i + 1] = text[i];
    l.count = static_cast<std::uint16_t>(text.empty() ? 1 : text.size());
    editor_state().max_message_lines = static_cast<std::int16_t>(max_lines);
  }
  std::vector<std::string> text(int upto) {
    std::vector<std::string> out;
    for (int i = 1; i <= upto; ++i) out.push_back(editor::draft().lines.line[i].str());
    return out;
  }
};

std::string words73() {
  // 73 characters, the last space in column 68.
  return "aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk llll mmmm nn word5";
}

TEST(WrapPoint, Table) {
  ASSERT_EQ(words73().size(), 73u);
  struct Case {
    std::string text;
    int want;
  } cases[] = {
      {"", 1},
      {"short line", 11},
      {std::string(72, 'x'), 73},                       // exactly 72: whole
      {std::string(72, 'x') + " ", 74},                 // a 73rd space: whole
      {words73(), 68},                                  // at the last space
      {std::string(73, 'x'), 73},                       // no space: cut after 72
      {"x " + std::string(71, 'y'), 2},                 // the space in column 2
      {std::string(40, 'a') + " " + std::string(39, 'b'), 41},  // an 80-character resumed line
      {std::string(72, 'a') + " " + std::string(7, 'b'), 73},   // a space only past the limit
  };
  for (const auto& c : cases) {
    EXPECT_EQ(editor::wrap_point(c.text, 72), c.want) << '"' << c.text << '"';
  }
}

TEST_F(LineOps, InsertAndRemoveAtALine) {
  struct Case {
    const char* what;
    std::vector<std::string> before;
    int max_lines;
    int at;
    bool insert;
    std::vector<std::string> after;  // lines 1 .. max
    int count;
  } cases[] = {
      {"insert in the middle", {"a", "b", "c"}, 5, 2, true, {"a", "new", "b", "c", ""}, 4},
      {"insert at the last line", {"a"}, 3, 1, true, {"new", "a", ""}, 1},  // the menu recounts
      {"insert past the end", {"a"}, 5, 3, true, {"a", "", "new", "", ""}, 3},
      {"the last line is pushed out", {"a", "b", "c"}, 3, 1, true, {"new", "a", "b"}, 4},
      {"remove in the middle", {"a", "b", "c"}, 4, 2, false, {"a", "c", "", ""}, 2},
      {"remove the only line", {"a"}, 3, 1, false, {"", "", ""}, 1},
      {"remove the last of max", {"a", "b", "c"}, 3, 3, false, {"a", "b", ""}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    set_text(c.before, c.max_lines);
    editor_state().edit_line_no = static_cast<std::int16_t>(c.at);
    if (c.insert)
      editor::insert_line_at("new");
    else
      editor::remove_line_at();
    EXPECT_EQ(text(c.max_lines), c.after);
    EXPECT_EQ(editor::draft().lines.count, c.count);
    EXPECT_TRUE(editor::draft().lines.line[c.max_lines + 1].empty());
  }
  // Out of range does nothing and writes nowhere.
  set_text({"a"}, 3);
  editor_state().edit_line_no = 0;
  editor::insert_line_at("x");
  editor_state().edit_line_no = 4;
  editor::insert_line_at("x");
  editor::remove_line_at();
  EXPECT_EQ(text(4), (std::vector<std::string>{"a", "", "", ""}));
}

TEST(ApplyEdit, Table) {
  struct Case {
    std::string line, answer, want;
    bool found;
  } cases[] = {
      {"teh cat and teh dog", "teh;the", "the cat and teh dog", true},  // first only
      {"abc", "b;", "ac", true},                                        // New may be empty
      {"abc", "B;x", "abc", false},                                     // case counts
      {"abc", ";x", "abc", false},                                      // empty Old never found
      {"abc", "abc", "abc", false},                                     // no ";"
      {"a;b", "a;b;c", "b;c;b", true},                                  // Old "a", New "b;c"
      {"xa", "a;b;c", "xb;c", true},
      {std::string(78, 'x') + "ab", "a;" + std::string(10, 'y'), std::string(80, 'x').substr(0, 78) + "yy", true},
  };
  for (const auto& c : cases) {
    support::ShortStr<80> line(c.line);
    EXPECT_EQ(editor::apply_edit(line, c.answer), c.found) << c.answer;
    EXPECT_EQ(line.str(), c.want) << c.answer;
  }
}

TEST(Quoted, PrefixUnlessAlreadyQuoted) {
  struct Case {
    std::string line, prefix, want;
  } cases[] = {
      {"Hello", ">", ">Hello"},
      {"", ">", ">"},
      {">already", ">", ">>already"},    // first ">" in column 1
      {"ab>c", ">", ">ab>c"},            // column 3
      {"abc>d", ">", "abc>d"},           // column 4: taken as quoted
      {"NN> said", "NN>", "NN>NN> said"},  // column 3: prefixed
      {"abcd> x", "QP:", "abcd> x"},
      {std::string(85, 'z'), ">", ">" + std::string(79, 'z')},  // cut to 79, then the prefix
  };
  for (const auto& c : cases) EXPECT_EQ(editor::quoted(c.line, c.prefix).str(), c.want) << c.line;
}

TEST(QuotePrefix, FromTheEnvironment) {
  testlib::unset_setting("QPREFIX");
  EXPECT_EQ(editor::quote_prefix().str(), ">");
  testlib::set_setting("QPREFIX", "");
  EXPECT_EQ(editor::quote_prefix().str(), ">");
  testlib::set_setting("QPREFIX", "ABCDEFGHIJ");
  EXPECT_EQ(editor::quote_prefix().str(), "ABCDEFGH");
  testlib::unset_setting("QPREFIX");
}

TEST_F(LineOps, CountMsgLines) {
  set_text({"a", "", "c", "", ""}, 5);
  editor::count_msg_lines();
  EXPECT_EQ(editor::draft().lines.count, 3);
  set_text({}, 5);
  editor::count_msg_lines();
  EXPECT_EQ(editor::draft().lines.count, 1);
}

// Typed lines through the real line input: the wrapped word moves on, a line
// with no space is cut at 72 without losing a character, Enter alone ends.
TEST_F(LineOps, TypedLinesWrap) {
  // (The type-ahead holds 128 keys: each scenario fits.)
  set_text({}, 10);
  for (char c : words73() + "s\r\r") terminal::add_typeahead(c);
  editor::enter_lines();
  EXPECT_EQ(text(3), (std::vector<std::string>{words73().substr(0, 67), "word5s", ""}));
  // The moved word was erased on the caller's screen: five BS-space-BS.
  std::string erase;
  for (int i = 0; i < 5; ++i) erase += "\b \b";
  EXPECT_NE(screen.find(words73() + erase), std::string::npos);

  set_text({}, 10);
  for (char c : std::string(73, 'n') + "x\r\r") terminal::add_typeahead(c);
  editor::enter_lines();
  EXPECT_EQ(text(3), (std::vector<std::string>{std::string(72, 'n'), "nx", ""}));
  editor::count_msg_lines();
  EXPECT_EQ(editor::draft().lines.count, 2);

  // "C" resumes the last line with its text on the input line.
  for (char c : std::string(" more\r\r")) terminal::add_typeahead(c);
  screen.clear();
  editor::enter_lines();
  EXPECT_EQ(text(3), (std::vector<std::string>{std::string(72, 'n'), "nx more", ""}));
  EXPECT_NE(screen.find("2: "), std::string::npos);

  // Hitting the line limit returns to the menu.
  set_text({}, 2);
  for (char c : std::string("one\rtwo\r")) terminal::add_typeahead(c);
  editor::enter_lines();
  EXPECT_EQ(text(2), (std::vector<std::string>{"one", "two"}));
}

// Quoting lines 7 to 8 of a capture whose last text line is 7: one empty
// line, then one quoted line, after the text.
TEST_F(LineOps, QuoteFromTheCaptureFile) {
  std::string dir = "/tmp/vardelo-quote-" + std::to_string(getpid());
  std::string name = dir + ".TXT";
  {
    FILE* f = std::fopen(name.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("\r\nDate: ...\r\n  To: ...\r\nFrom: ...\r\nSubj: ...\r\n\r\n>Quoted before\r\n", f);
    std::fclose(f);
  }
  hostfiles::door_files().capture_file = name;
  testlib::unset_setting("QPREFIX");
  set_text({"my text"}, 10);
  editor_state().edit_line_no = 1;
  for (char c : std::string("7\r8\r")) terminal::add_typeahead(c);
  editor::quote_lines();
  EXPECT_EQ(text(4), (std::vector<std::string>{"my text", "", ">>Quoted before", ""}));
  editor::count_msg_lines();
  EXPECT_EQ(editor::draft().lines.count, 3);

  // End before start quotes nothing; a missing capture file quietly nothing.
  set_text({"x"}, 10);
  editor_state().edit_line_no = 1;
  for (char c : std::string("8\r7\r")) terminal::add_typeahead(c);
  editor::quote_lines();
  EXPECT_EQ(text(2), (std::vector<std::string>{"x", ""}));
  std::remove(name.c_str());
  for (char c : std::string("7\r8\r")) terminal::add_typeahead(c);
  editor::quote_lines();
  EXPECT_EQ(text(2), (std::vector<std::string>{"x", ""}));
}

}  // namespace
