// The visual editor end to end: the real door under `pcbhost call` on a
// pseudo-terminal, a caller typing into the full-screen editor, leaving with
// Escape, coming back with "V", and the saved comment read from the base.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testlib/pty_driver.h"
#include "testlib/sample_system.h"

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

}  // namespace
