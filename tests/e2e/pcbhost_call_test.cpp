// A caller's visit through pcbhost to the real door: the person at a terminal
// leaves a comment, and the report tells what the door left behind.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "testlib/pty_driver.h"

namespace {

namespace fs = std::filesystem;

const std::string kBin = VARDELO_BIN_DIR;

TEST(PcbhostCall, CommentToTheSysopReachesTheMainBase) {
  if (!fs::exists(kBin + "/vardelo")) GTEST_SKIP() << "the door is not built";
  std::string dir = testlib::make_temp_dir("pcbhost-call");
  testlib::PtyProcess person;
  ASSERT_TRUE(person.start({"/bin/sh", "-c", "\"$0\" init \"$1\" --with-confinfo >/dev/null && exec \"$0\" call \"$1\" --user 'nora novak'",
                            kBin + "/pcbhost", dir}));
  // Until the child has opened its terminal the master reads as hung up.
  for (int i = 0; i < 300; ++i) {
    pollfd p{person.master_fd(), POLLIN, 0};
    poll(&p, 1, 0);
    if (!(p.revents & POLLHUP)) break;
    usleep(10000);
  }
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
