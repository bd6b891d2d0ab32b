// A caller's visit through pcbhost to the real door: the person at a terminal
// leaves a comment, and the report tells what the door left behind.
#include <gtest/gtest.h>
#include <filesystem>
#include <string>

#include "testlib/pty_driver.h"
#include "testlib/sample_system.h"

namespace {

namespace fs = std::filesystem;

TEST(PcbhostCall, CommentToTheSysopReachesTheMainBase) {
  if (!fs::exists(testlib::vardelo_path())) GTEST_SKIP() << "the door is not built";
  std::string why;
  std::string dir = testlib::make_sample_system("pcbhost-call", &why);
  ASSERT_FALSE(dir.empty()) << why;
  testlib::PtyProcess person;
  ASSERT_TRUE(testlib::start_call(person, dir, {"--user", "nora novak"}));
  struct { const char* prompt; const char* answer; } steps[] = {
      {"Press (Enter) to continue", "\r"},
      {"Subject:", "Test subject\r"},
      {"Visual Editor", "N\r"},
      {"1: ", "Hello sysop\r"},  // the number has a colour of its own
      {"2: ", "\r"},
      {"Command?", "S\r"},
  };
  for (const auto& s : steps) {
    ASSERT_TRUE(person.expect(s.prompt, 15000)) << s.prompt << "\n" << person.output();
    person.send(s.answer);
  }
  ASSERT_EQ(person.wait_exit(20000), 0) << person.output();
  const std::string& out = person.output();
  EXPECT_NE(out.find("#6 to SYSOP from NORA NOVAK, subject \"Test subject\""), std::string::npos) << out;
  EXPECT_NE(out.find("|      Comment Left: Main Board # 6"), std::string::npos) << out;
  EXPECT_NE(testlib::read_file_bytes(dir + "/MAIN/MSGS").find("Hello sysop"), std::string::npos);
  testlib::remove_tree(dir);
}

}  // namespace
