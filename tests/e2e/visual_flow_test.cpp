// The visual editor end to end: the real door under `pcbhost call` on a
// pseudo-terminal, a caller typing into the full-screen editor, leaving with
// Escape, coming back with "V", and the saved comment read from the base.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "testlib/pty_driver.h"

namespace {

const std::string kPcbhost = std::string(VARDELO_BIN_DIR) + "/pcbhost";

std::uint8_t at(const std::string& s, std::size_t off) { return static_cast<std::uint8_t>(s[off]); }

// Whole-number MBF single, as the host's index holds record numbers.
std::int32_t mbf(const std::string& s, std::size_t off) {
  int e = at(s, off + 3);
  if (e == 0) return 0;
  std::uint32_t m = 0x800000u | (static_cast<std::uint32_t>(at(s, off + 2) & 0x7F) << 16) |
                    (static_cast<std::uint32_t>(at(s, off + 1)) << 8) | at(s, off);
  int shift = e - 152;
  double v = shift >= 0 ? static_cast<double>(m) * (1u << shift) : static_cast<double>(m) / (1u << -shift);
  return static_cast<std::int32_t>(v);
}

class VisualFlow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(access(kPcbhost.c_str(), X_OK), 0) << "build the pcbhost target first";
    dir_ = testlib::make_temp_dir("visual");
    ASSERT_EQ(std::system((kPcbhost + " init " + dir_ + " --with-confinfo >/dev/null 2>&1").c_str()), 0);
  }
  void TearDown() override {
    if (!dir_.empty()) testlib::remove_tree(dir_);
  }
  void step(const std::string& wait_for, const std::string& type) {
    ASSERT_TRUE(person_.expect(wait_for, 10000)) << "waiting for: " << wait_for << "\n---\n"
                                                 << person_.unmatched();
    person_.send(type);
  }
  // The lines of the newest message in the main base.
  std::vector<std::string> newest_lines() {
    const std::string base = testlib::read_file_bytes(dir_ + "/MAIN/MSGS");
    const std::string ndx = testlib::read_file_bytes(dir_ + "/MAIN/MSGS.NDX");
    const std::int32_t high = mbf(base, 0), low = mbf(base, 4);
    const std::size_t pos = static_cast<std::size_t>(high - low) * 4;
    if (pos + 4 > ndx.size()) return {};
    const std::int32_t rec = mbf(ndx, pos) - 1;
    const std::string h = base.substr(static_cast<std::size_t>(rec) * 128, 128);
    const std::size_t blocks = at(h, 9) - 1;
    std::vector<std::string> out;
    std::string cur;
    for (char c : base.substr(static_cast<std::size_t>(rec + 1) * 128, blocks * 128)) {
      if (at(std::string(1, c), 0) == 0xE3) { out.push_back(cur); cur.clear(); }
      else cur += c;
    }
    return out;
  }

  std::string dir_;
  testlib::PtyProcess person_;
};

TEST_F(VisualFlow, TypedWrappedLeftWithEscapeResumedAndSaved) {
  ASSERT_TRUE(person_.start({"/bin/sh", "-c", "stty sane; exec \"$0\" call \"$1\"", kPcbhost, dir_}));
  // Until the shell has the terminal open, the master reads as hung up.
  for (int i = 0; i < 300; ++i) {
    pollfd p{person_.master_fd(), POLLIN, 0};
    poll(&p, 1, 0);
    if (!(p.revents & POLLHUP)) break;
    usleep(10000);
  }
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
