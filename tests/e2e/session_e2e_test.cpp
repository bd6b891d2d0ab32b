// The real door on pseudo-terminals: the sysop's console is one, the caller's
// line another.  Each test builds a sample system with `pcbhost init`.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testlib/pty_driver.h"
#include "testlib/sample_system.h"

namespace {

class SessionE2E : public testlib::SampleSystemTest {
 protected:
  SessionE2E() : SampleSystemTest("e2e", true) {}
  void SetUp() override {
    SampleSystemTest::SetUp();
    if (HasFatalFailure()) return;
    sys_before_ = file("PCBOARD.SYS");
    ASSERT_GE(sys_before_.size(), 128u);
  }

  void write_config(const std::string& third_line) {
    put("DOOR/TEST.CFG", "I\r\nC:\\GEN\\WELCOME\r\n" + third_line + "\r\n");
  }
  // Starts the door with the caller on `caller_` and the console on `door_`.
  void start(const std::vector<std::string>& args) {
    ASSERT_TRUE(caller_.open());
    std::vector<std::string> argv = {testlib::vardelo_path()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env = testlib::door_env(dir_, caller_.slave_path());
    env.push_back("-CAPFILE");
    env.insert(env.end(), extra_env_.begin(), extra_env_.end());
    ASSERT_TRUE(door_.start(argv, env, dir_ + "/DOOR"));
  }
  // The bytes of PCBOARD.SYS that differ from before, by offset.
  std::vector<std::size_t> changed_offsets() {
    std::string now = file("PCBOARD.SYS");
    std::vector<std::size_t> diff;
    for (std::size_t i = 0; i < std::max(now.size(), sys_before_.size()); ++i)
      if (i >= now.size() || i >= sys_before_.size() || now[i] != sys_before_[i]) diff.push_back(i);
    return diff;
  }

  // The opening screen, its pause answered, and back to the host with no
  // comment asked for and only the conference fields of the record changed.
  void expect_plain_return() {
    start({"TEST.CFG", dir_});
    ASSERT_TRUE(caller_.expect("Press (Enter) to continue:")) << caller_.output();
    caller_.send("\r");
    EXPECT_EQ(door_.wait_exit(10000), 0) << door_.output();
    EXPECT_EQ(caller_.output().find("Subject:"), std::string::npos) << caller_.output();
    for (std::size_t off : changed_offsets()) EXPECT_TRUE(off == 65 || off == 142 || off == 143) << off;
  }

  std::string sys_before_;
  std::vector<std::string> extra_env_;
  testlib::PtyChannel caller_;
  testlib::PtyProcess door_;
};

TEST_F(SessionE2E, UsageTextThenFatalExit) {
  start({});
  ASSERT_TRUE(door_.expect("Usage:   vardelo CONFIG_FILE SYSTEM_DIR [mode] [LOCAL]")) << door_.output();
  ASSERT_TRUE(door_.expect("Example: vardelo /srv/pcb/DOOR/VARDELO.CFG /srv/pcb LOCAL"));
  ASSERT_TRUE(door_.expect("Error:  Invalid command parameters"));
  ASSERT_TRUE(door_.expect("(15 second delay) Press (Enter): "));
  door_.send("\r");  // the sysop cuts the pause short
  EXPECT_EQ(door_.wait_exit(5000), 99);
  EXPECT_NE(file("DOOR/$door.err").find(" Error:  Invalid command parameters\r\n"), std::string::npos);
  EXPECT_EQ(file("PCBOARD.SYS"), sys_before_);
}

// The options a sysop tries first answer on standard output and end at once:
// no console, no fatal pause, no $door.err.
TEST_F(SessionE2E, HelpAndVersionAnswerAtOnce) {
  struct Case {
    const char* option;
    const char* first_line;
  };
  for (const Case& c : {Case{"--help", "Usage:   vardelo CONFIG_FILE SYSTEM_DIR [mode] [LOCAL]\n"},
                        Case{"-h", "Usage:   vardelo CONFIG_FILE SYSTEM_DIR [mode] [LOCAL]\n"},
                        Case{"-?", "Usage:   vardelo CONFIG_FILE SYSTEM_DIR [mode] [LOCAL]\n"},
                        Case{"--version", "vardelo 1.2.0\nVardelo 1.2 (4-14-92), door toolkit 3.44"}}) {
    testlib::PtyProcess p;
    ASSERT_TRUE(p.start({testlib::vardelo_path(), c.option}, testlib::door_env(dir_, "stdio"), dir_ + "/DOOR"));
    EXPECT_EQ(p.wait_exit(5000), 0) << c.option << "\n" << p.output();
    EXPECT_EQ(p.output().rfind(c.first_line, 0), 0u) << c.option << "\n" << p.output();
    EXPECT_EQ(p.output().find("Error"), std::string::npos) << p.output();
  }
  EXPECT_EQ(file("DOOR/$door.err"), "");
}

// Each misconfiguration a sysop meets first is told in the report with the
// Linux path the name came to and why, in "$door.err" as on the console.
TEST_F(SessionE2E, MisconfigurationsAreReportedWithTheirLinuxPaths) {
  std::filesystem::create_directories(dir_ + "/NOSYS");  // a system directory without PCBOARD.SYS
  std::filesystem::create_directories(dir_ + "/NODAT");
  put("NODAT/PCBOARD.SYS", file("PCBOARD.SYS"));
  struct Case {
    std::vector<std::string> args, env;
    std::string text, detail;
  };
  const Case cases[] = {
      {{dir_ + "/DOOR/NOPE.CFG", dir_}, {},
       "Error: [10,000] Can't open: " + dir_ + "/DOOR/NOPE.CFG",
       dir_ + "/DOOR/NOPE.CFG: No such file or directory"},
      {{"TEST.CFG", dir_ + "/NOSYS"}, {},
       "Error: [9,990] Can't open: " + dir_ + "/NOSYS/PCBOARD.SYS",
       dir_ + "/NOSYS/PCBOARD.SYS: No such file or directory"},
      {{"TEST.CFG", dir_ + "/NODAT"}, {},
       "Error: [108] Can't open: " + dir_ + "/NODAT/PCBOARD.DAT",
       dir_ + "/NODAT/PCBOARD.DAT: No such file or directory"},
      {{"C:\\DOOR\\TEST.CFG", dir_}, {"-KELDRIVES"},
       "Error: [10,000] Can't open: C:\\DOOR\\TEST.CFG",
       "C:\\DOOR\\TEST.CFG: drive C: is not mapped (KELDRIVES is not set)"},
      {{"C:\\DOOR\\TEST.CFG", dir_}, {"KELDRIVES=C:" + dir_},
       "Error: [10,000] Can't open: C:\\DOOR\\TEST.CFG",
       "C:\\DOOR\\TEST.CFG: drive C: is not mapped (KELDRIVES=C:" + dir_ + ", \"C:" + dir_ +
           "\" is not LETTER=DIRECTORY)"},
      {{"C:\\DOOR\\NOPE.CFG", dir_}, {},
       "Error: [10,000] Can't open: C:\\DOOR\\NOPE.CFG",
       "C:\\DOOR\\NOPE.CFG = " + dir_ + "/DOOR/NOPE.CFG: No such file or directory (KELDRIVES=C=" + dir_ + ")"},
  };
  write_config("");
  for (const Case& c : cases) {
    put("DOOR/$door.err", "");
    testlib::PtyProcess door;
    std::vector<std::string> argv = {testlib::vardelo_path()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    // The pty is the console, for the sysop's key that ends the pause.
    std::vector<std::string> env = testlib::door_env(dir_, "/dev/null");
    env.insert(env.end(), c.env.begin(), c.env.end());
    ASSERT_TRUE(door.start(argv, env, dir_ + "/DOOR"));
    ASSERT_TRUE(door.expect("(15 second delay) Press (Enter): ", 10000)) << c.text << door.output();
    door.send("\r");
    EXPECT_EQ(door.wait_exit(10000), 99);
    EXPECT_EQ(door.output().find("Carrier Lost"), std::string::npos) << door.output();
    std::string err = file("DOOR/$door.err");
    EXPECT_NE(err.find(" " + c.text + "\r\n   " + c.detail + "\r\n"), std::string::npos) << err;
  }
}

TEST_F(SessionE2E, FatalErrorReachesTheCallerAndLeavesTheRecord) {
  // "NONE" skips the driver test, so the port opens; reading the door
  // configuration then fails as a run-time I/O error.
  start({"NONE", dir_});
  ASSERT_TRUE(caller_.expect("Vardelo 1.2 (4-14-92)")) << caller_.output();
  ASSERT_TRUE(caller_.expect("Fatal Error!  Returning to system...")) << caller_.output();
  ASSERT_TRUE(door_.expect("(15 second delay) Press (Enter): ")) << door_.output();
  door_.send("x");
  EXPECT_EQ(door_.wait_exit(5000), 99);
  std::string err = file("DOOR/$door.err");
  EXPECT_NE(err.find("NORA NOVAK in Vardelo 3.44 of 06-30-92"), std::string::npos) << err;
  EXPECT_NE(err.find(" Runtime error: 2 PC=0000:0000"), std::string::npos) << err;
  EXPECT_EQ(file("PCBOARD.SYS"), sys_before_);
}

// Without a console nobody reads the fatal report there: the door ends at
// once (well before the 15-second pause could end) with the caller told on
// the line the host named, even when it failed before reading PCBOARD.SYS,
// and the report on standard error with CR LF line ends.
TEST_F(SessionE2E, WithoutAConsoleAFatalErrorEndsAtOnceAndTellsTheCaller) {
  std::filesystem::create_directories(dir_ + "/NOSYS");
  write_config("");
  struct Case {
    std::vector<std::string> args;
    bool stdio;  // else the caller's own pseudo-terminal, with KELCONSOLE=none
    std::string text;
  };
  const Case cases[] = {
      {{"TEST.CFG", dir_ + "/NOSYS"}, true, "Error: [9,990] Can't open: " + dir_ + "/NOSYS/PCBOARD.SYS"},
      {{"TEST.CFG", dir_ + "/NOSYS"}, false, "Error: [9,990] Can't open: " + dir_ + "/NOSYS/PCBOARD.SYS"},
      {{"--bogus"}, true, "Error:  Invalid command parameters"},
      {{"NONE", dir_}, false, "Runtime error: 2 PC=0000:0000"},  // the line open, after the banner
  };
  for (const Case& c : cases) {
    put("DOOR/$door.err", "");
    put("DOOR/stderr.out", "");
    testlib::PtyChannel caller;
    ASSERT_TRUE(caller.open());
    // The pseudo-terminal is the door's standard input and output; standard
    // error goes to a file.
    std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>stderr.out", testlib::vardelo_path()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::vector<std::string> env = testlib::door_env(dir_, c.stdio ? "stdio" : caller.slave_path());
    if (!c.stdio) env.push_back("KELCONSOLE=none");
    testlib::PtyProcess door;
    ASSERT_TRUE(door.start(argv, env, dir_ + "/DOOR"));
    EXPECT_EQ(door.wait_exit(12000), 99) << c.text << "\n" << door.output();
    testlib::PtyChannel& line = c.stdio ? static_cast<testlib::PtyChannel&>(door) : caller;
    EXPECT_TRUE(line.expect("Fatal Error!  Returning to system...\r\n", 5000)) << c.text << "\n" << line.output();
    const std::string err = file("DOOR/stderr.out");
    EXPECT_NE(err.find(" in Vardelo 3.44 of 06-30-92\r\n" + c.text + "\r\n"), std::string::npos)
        << c.text << "\n" << err;
    EXPECT_EQ(err.find("15 second"), std::string::npos) << err;
    const std::string log = file("DOOR/$door.err");
    EXPECT_NE(log.find(" in Vardelo 3.44 of 06-30-92\r\n " + c.text + "\r\n"), std::string::npos) << log;
  }
}

// With a console the sysop keeps the pause; the caller on a named line is
// told even before PCBOARD.SYS is read.
TEST_F(SessionE2E, WithAConsoleTheFatalPauseStaysAndTheNamedLineIsTold) {
  std::filesystem::create_directories(dir_ + "/NOSYS");
  write_config("");
  start({"TEST.CFG", dir_ + "/NOSYS"});
  ASSERT_TRUE(door_.expect("(15 second delay) Press (Enter): ", 10000)) << door_.output();
  ASSERT_TRUE(caller_.expect("Fatal Error!  Returning to system...\r\n")) << caller_.output();
  door_.send("\r");
  EXPECT_EQ(door_.wait_exit(5000), 99);
}

TEST_F(SessionE2E, NormalRunReturnsToTheHost) {
  write_config("");
  start({"TEST.CFG", dir_});
  ASSERT_TRUE(caller_.expect("Vardelo 1.2 (4-14-92)")) << caller_.output();
  ASSERT_TRUE(caller_.expect("Hello, \x1b[0;1;33mNORA NOVAK")) << caller_.output();
  ASSERT_TRUE(caller_.expect("Press (Enter) to continue:")) << caller_.output();
  caller_.send("\r");
  EXPECT_EQ(door_.wait_exit(10000), 0) << door_.output();
  for (std::size_t off : changed_offsets()) EXPECT_TRUE(off == 65 || off == 142 || off == 143) << off;
}

// Lower-case letters are no start action, and a configuration file of no
// lines at all has none either: the opening screen, then back to the host.
TEST_F(SessionE2E, LowerCaseMgIsNoStartAction) {
  put("DOOR/TEST.CFG", "I\r\nC:\\GEN\\WELCOME\r\nmg\r\n");
  expect_plain_return();
}

TEST_F(SessionE2E, EmptyConfigurationFileIsNoStartAction) {
  put("DOOR/TEST.CFG", "");
  expect_plain_return();
}

TEST_F(SessionE2E, DebugCopyStartsWithTheCallLine) {
  write_config("");
  extra_env_ = {"KELDEBUG=ON", "CAPFILE=C:\\DEBUG.TXT"};
  start({"TEST.CFG", dir_});
  ASSERT_TRUE(caller_.expect("Press (Enter) to continue:")) << caller_.output();
  caller_.send("\r");
  EXPECT_EQ(door_.wait_exit(10000), 0) << door_.output();
  std::string copy = file("DEBUG.TXT");
  // MM-DD-YY HH:MM (connect speed) name, then everything the caller saw.
  ASSERT_GE(copy.size(), 16u);
  EXPECT_EQ(copy[2], '-');
  EXPECT_EQ(copy[5], '-');
  EXPECT_EQ(copy[11], ':');
  EXPECT_EQ(copy.substr(14, copy.find("\r\n") - 14), " (38400) NORA NOVAK");
  EXPECT_NE(copy.find("Vardelo 1.2 (4-14-92)"), std::string::npos);
  EXPECT_NE(copy.find("Press (Enter) to continue:"), std::string::npos);
}

TEST_F(SessionE2E, GLogsOffAndBlanksTheRecord) {
  write_config("G");
  start({"TEST.CFG", dir_});
  ASSERT_TRUE(caller_.expect("Press (Enter) to continue:")) << caller_.output();
  caller_.send("\r");
  EXPECT_EQ(door_.wait_exit(15000), 0) << door_.output();
  std::string now = file("PCBOARD.SYS");
  ASSERT_EQ(now.size(), sys_before_.size());
  // Offsets 9-127 are blank, the conference byte included: the host must
  // find no caller on the node.
  EXPECT_EQ(now.substr(9, 119), std::string(119, ' '));
  EXPECT_EQ(now.substr(0, 9), sys_before_.substr(0, 9));
  for (std::size_t off : changed_offsets())
    EXPECT_TRUE((off >= 9 && off <= 127) || off == 142 || off == 143) << off;
}

TEST_F(SessionE2E, LocalRunNeverTouchesTheHostRecord) {
  write_config("");
  std::string log_before = file("MAIN/CALLER1");
  start({"TEST.CFG", dir_, "LOCAL"});
  ASSERT_TRUE(door_.expect("Press (Enter) to continue:")) << door_.output();
  door_.send("\r");
  EXPECT_EQ(door_.wait_exit(10000), 0) << door_.output();
  EXPECT_EQ(file("PCBOARD.SYS"), sys_before_);
  EXPECT_EQ(caller_.output(), "");  // nothing for a remote caller
  std::string log = file("MAIN/CALLER1").substr(log_before.size());
  EXPECT_NE(log.find(" SYSOP (Local) TEST"), std::string::npos) << log;
  EXPECT_EQ(log.size() % 64, 0u);
}

}  // namespace
