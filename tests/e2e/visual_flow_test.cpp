// The visual editor end to end: the real door under `pcbhost call` on a
// pseudo-terminal, a caller typing into the full-screen editor, leaving with
// Escape, coming back with "V", and the saved comment read from the base.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "testlib/pty_driver.h"
#include "testlib/sample_system.h"
#include "testlib/vterm_screen.h"

namespace {

class VisualFlow : public testlib::SampleSystemTest {
 protected:
  VisualFlow() : SampleSystemTest("visual") {}
  void step(const std::string& wait_for, const std::string& type) {
    ASSERT_TRUE(testlib::answer(person_, wait_for, type));
  }
  // The lines of the newest message in the main base.
  std::vector<std::string> newest_lines() {
    std::vector<std::string> lines;
    const std::string base = testlib::read_file_bytes(dir_ + "/MAIN/MSGS");
    if (base.size() < 4) return lines;
    testlib::main_board_message(dir_, testlib::mbf_value(base, 0), &lines);
    return lines;
  }

  testlib::PtyProcess person_;
};

TEST_F(VisualFlow, TypedWrappedLeftWithEscapeResumedAndSaved) {
  ASSERT_TRUE(testlib::start_call(person_, dir_));
  step("Press (Enter) to continue", "\r");
  step("Subject:", "visual test\r");
  step("Use Visual Editor:?", "y\r");
  step("(Escape)=Exit", "");
  // 80 characters of words without Enter: the editor wraps at 72 by itself.
  const std::string typed =
      "This comment is typed in the full screen editor and it runs past the margin of "
      "the row.";
  // An empty line ends a paragraph, so the reflow of the wrap stops there.
  person_.send(typed + "\r\r" + "Second paragraph.");
  person_.send("\x1b");  // alone: leaves after half a second
  step("Message Entry Command? ", "V\r");
  step("(Escape)=Exit", "");
  person_.send("\x05\x05\x05\x17" "Top: \x1b");  // up to line 1, column 1, insert, leave
  step("Message Entry Command? ", "S\r");
  ASSERT_TRUE(person_.expect("Comment Left: ", 10000)) << person_.unmatched();
  ASSERT_EQ(person_.wait_exit(20000), 0) << person_.output();

  // Nothing lost and nothing past the margin: the words in order, then the
  // second paragraph after its empty line.
  const std::vector<std::string> lines = newest_lines();
  std::string words;
  std::size_t i = 0;
  for (; i < lines.size() && lines[i].find("---") == std::string::npos; ++i) {
    EXPECT_LE(lines[i].size(), 72u) << lines[i];
    std::string l = lines[i];
    while (!l.empty() && l.back() == ' ') l.pop_back();
    if (l == "Second paragraph.") break;
    if (!words.empty() && !l.empty()) words += ' ';
    words += l;
  }
  EXPECT_EQ(words, "Top: " + typed);
  ASSERT_LT(i, lines.size());
  EXPECT_EQ(lines[i], "Second paragraph.");
  EXPECT_GE(lines.size(), 3u);
}

#ifdef VARDELO_HAVE_VTERM

// pcbhost shows the door's code page 437 as UTF-8 when the locale is UTF-8.
testlib::VtermScreen::Bytes person_bytes() {
  for (const char* v : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* e = std::getenv(v);
    if (e == nullptr || *e == '\0') continue;
    std::string s(e);
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const bool utf8 = s.find("utf-8") != std::string::npos || s.find("utf8") != std::string::npos;
    return utf8 ? testlib::VtermScreen::Bytes::Utf8 : testlib::VtermScreen::Bytes::Cp437;
  }
  return testlib::VtermScreen::Bytes::Cp437;
}

// The message lines in the editor's window as the caller's terminal shows
// them: rows 7 to the row above the blank one over the time line, without
// the empty rows after the text.
std::vector<std::string> window_rows(const testlib::VtermScreen& vt) {
  int time_row = 24;
  while (time_row > 7 && vt.row(time_row).find("left)") == std::string::npos) --time_row;
  std::vector<std::string> rows;
  for (int r = 6; r < time_row - 1 && vt.row(r) != "--"; ++r) rows.push_back(vt.row(r));
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

// The whole road: write, reformat with Ctrl-B, look at the help and
// the captured message, quote with Ctrl-Q, save; the saved text is the text
// the caller's screen showed before saving, line for line.
TEST_F(VisualFlow, ReformattedQuotedAndSavedAsTheScreenShowsIt) {
  ASSERT_TRUE(testlib::start_call(person_, dir_, {"--graphics"}));
  step("Press (Enter) to continue", "\r");
  step("Subject:", "reformat and quote\r");
  step("Use Visual Editor:?", "y\r");
  step("(Escape)=Exit", "");
  person_.send("Short lines typed one by one\rwith Enter after each\rare filled into long ones\r"
               "when the caller presses Ctrl-B\ron the first of them.\r\rA second paragraph stays.");
  person_.send("\x05\x05\x05\x05\x05\x05\x02");  // up to line 1, Ctrl-B
  person_.send("\x1a");                               // Ctrl-Z: the help
  ASSERT_TRUE(person_.expect("Visual editor keys")) << person_.unmatched();
  step("Press (Enter) to continue", "\r");
  step("(Escape)=Exit", "\x0f");  // Ctrl-O: the captured message, nothing quoted
  ASSERT_TRUE(person_.expect("Hello Nora,")) << person_.unmatched();
  step("Starting line number for quote:", "0\r");
  step("(Escape)=Exit", "\x11");  // Ctrl-Q after the second paragraph
  step("Starting line number for quote:", "7\r");
  step("Ending line number:", "8\r");
  step("(Escape)=Exit", "");
  ASSERT_TRUE(person_.expect("REFORMAT AND QUOTE")) << person_.unmatched();  // the header comes last
  const std::vector<std::string> want = {
      "Short lines typed one by one with Enter after each are filled into long",
      "ones when the caller presses Ctrl-B on the first of them.",
      "",
      "A second paragraph stays.",
      "",
      ">Hello Nora,",
      ">",
  };
  // The whole window redrawn: the screen shows the filled and quoted text.
  auto window = [](const std::string& o) {
    testlib::VtermScreen vt(25, 80, person_bytes());
    vt.feed(o);
    return window_rows(vt);
  };
  EXPECT_TRUE(person_.wait_until([&](const std::string& o) { return window(o) == want; }));
  const std::vector<std::string> shown = window(person_.output());
  EXPECT_EQ(shown, want) << ::testing::PrintToString(shown);

  person_.send("\x1b");
  step("Message Entry Command? ", "S\r");
  ASSERT_TRUE(person_.expect("Comment Left: ", 10000)) << person_.unmatched();
  ASSERT_EQ(person_.wait_exit(20000), 0) << person_.output();
  std::vector<std::string> saved = newest_lines();
  const auto tear = std::find(saved.begin(), saved.end(), "---");
  ASSERT_NE(tear, saved.end());
  saved.erase(tear, saved.end());
  EXPECT_EQ(saved, shown);
}

#endif  // VARDELO_HAVE_VTERM

}  // namespace
