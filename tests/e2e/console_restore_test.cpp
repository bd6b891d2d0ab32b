// The sysop's terminal given back exactly as found when the door is killed,
// ends on a hang-up signal, or dies of a fault inside its fatal report: the terminal modes compared before
// and after, and the screen put back by the restore sequence.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>

#include <string>

#include "testlib/pty_driver.h"
#include "testlib/sample_system.h"

namespace {

// The terminal modes as `stty -g` prints them.
std::string stty_of(const std::string& tty) {
  std::string out;
  if (FILE* p = popen(("stty -g < " + tty).c_str(), "r")) {
    char buf[512];
    while (std::size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    pclose(p);
  }
  return out;
}

class ConsoleRestoreTest : public testlib::SampleSystemTest {
 protected:
  ConsoleRestoreTest() : SampleSystemTest("console-restore") {}
};

TEST_F(ConsoleRestoreTest, TerminalModesAndScreenComeBackWhenTheDoorIsKilled) {
  const std::string door_bin = testlib::vardelo_path();
  if (door_bin.empty()) GTEST_SKIP() << "the door is not built";
  struct Case {
    const char* what;
    bool bios;
    int sig;
    bool again_in_report;   // a second fault while the fatal report waits
    int exit_code;
  } cases[] = {
      // SIGTERM and SIGHUP are a hang-up: the door ends as after one.
      {"direct video, SIGTERM", false, SIGTERM, false, 0},
      {"direct video, SIGABRT", false, SIGABRT, false, 128 + SIGABRT},
      {"direct video, a fault inside the fatal report", false, SIGSEGV, true, 99},
      {"BIOS, SIGTERM", true, SIGTERM, false, 0},
      {"BIOS, SIGABRT", true, SIGABRT, false, 128 + SIGABRT},
      {"BIOS, SIGHUP of a local run", true, SIGHUP, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string before = dir_ + "/stty.before";
    testlib::PtyProcess door;
    // Sane (cooked) modes first, so raw modes left behind would show.
    ASSERT_TRUE(door.start({"/bin/sh", "-c", "stty sane && stty -g > \"$0\" && exec \"$@\"", before,
                            door_bin, "C:\\DOOR\\VARDELO.CFG", "C:\\", "LOCAL"},
                           {"TERM=xterm-256color", "KELDRIVES=C=" + dir_, "-KELCOMM", "-KELCONSOLE",
                            c.bios ? "PCB=/BIO" : "-PCB", "-OVCRT"},
                           dir_, 25, 80));
    // At the pause after the opening screen, waiting for the sysop.
    ASSERT_TRUE(door.expect("Press (Enter) to continue", 10000)) << door.output();
    const std::size_t mark = door.output().size();
    kill(door.pid(), c.sig);
    if (c.again_in_report) {
      ASSERT_TRUE(door.expect("(15 second delay)", 10000)) << door.unmatched();
      kill(door.pid(), SIGSEGV);
    }
    EXPECT_EQ(door.wait_exit(10000), c.exit_code);
    const std::string after = door.output().substr(mark);
    EXPECT_EQ(stty_of(door.slave_path()), testlib::read_file_bytes(before));
    if (c.bios) {
      EXPECT_NE(after.find("\x1b[0m\x1b[r\x1b[?25h"), std::string::npos);
    } else {
      // Back from the alternate screen, with nothing drawn after.
      const std::size_t back = after.rfind("\x1b[?1049l");
      EXPECT_NE(back, std::string::npos);
      if (back != std::string::npos) {
        EXPECT_EQ(after.find("\x1b[?1049h", back), std::string::npos);
      }
    }
  }
}

}  // namespace
