// Without a local console the usage text and the fatal report still reach
// the sysop, on standard error, but never the caller's line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/curses.h"
#include "platform/fs.h"
#include "session/start.h"
#include "terminal/console.h"
#include "terminal/output_fixture.h"
#include "testlib/pty_driver.h"

namespace {

using ::testing::ExitedWithCode;

class HeadlessReportTest : public OutputFixture {
 protected:
  void SetUp() override {
    OutputFixture::SetUp();
    dir_ = testlib::make_temp_dir("headless");
    ASSERT_FALSE(dir_.empty());
    old_ = platform::fs_current_dir();
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    GTEST_FLAG_SET(death_test_style, "fast");
  }
  void TearDown() override {
    if (chdir(old_.c_str()) != 0) ADD_FAILURE();
    testlib::remove_tree(dir_);
    OutputFixture::TearDown();
  }
  std::string file(const std::string& name) { return testlib::read_file_bytes(dir_ + "/" + name); }

  enum class Console { kTerminal, kHeadless, kHeadlessStderrIsTheLine };
  // The door started with too few arguments under KELCOMM=stdio, in a child
  // whose standard output (the caller's line) and error go to files.
  void start_without_arguments(Console console) {
    EXPECT_EXIT(
        {
          int line_fd = open("line.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
          int err_fd = console == Console::kHeadlessStderrIsTheLine
                        ? line_fd
                        : open("err.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
          dup2(line_fd, 1);
          dup2(err_fd, 2);
          setenv("KELCOMM", "stdio", 1);
          if (console == Console::kTerminal) {
            terminal::console_init_with(std::make_unique<platform::FakeConsoleDevice>(), true);
          } else {
            terminal::console_init();
          }
          session::session_state().args = {"VARDELO"};
          session::start_session();
        },
        ExitedWithCode(99), "");
  }

  std::string dir_, old_;
};

TEST_F(HeadlessReportTest, UsageAndFatalReportGoToStandardError) {
  start_without_arguments(Console::kHeadless);
  EXPECT_EQ(file("err.out"),
            "Usage:   VARDELO CONFIG_FILE SYSTEM_DIR [LOCAL]\n"
            "Example: hollex hollex.cnf c:\\pcb2 LOCAL\n"
            "03-07-26 14:05 ($NODE$)  in VARDELO 3.44 of 06-30-92\n"   // no node or caller yet
            "Error:  Invalid command parameters\n");
  EXPECT_EQ(file("line.out"), "");
}

TEST_F(HeadlessReportTest, NeverOnTheCallersLineNorBesideALocalScreen) {
  start_without_arguments(Console::kHeadlessStderrIsTheLine);
  EXPECT_EQ(file("line.out"), "");
  start_without_arguments(Console::kTerminal);
  EXPECT_EQ(file("err.out"), "");
  EXPECT_EQ(file("line.out"), "");
}

}  // namespace
