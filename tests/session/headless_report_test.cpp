// Without a local console the usage text and the fatal report still reach
// the sysop, on standard error, but never the caller's line: the caller gets
// only the one line that says the door failed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "session/logoff_fixture.h"
#include "session/start.h"
#include "terminal/console.h"
#include "testlib/fake_console.h"
#include "testlib/settings.h"

namespace {

using ::testing::ExitedWithCode;

constexpr const char* kToldCaller = "Fatal Error!  Returning to system...\r\n";

// The scratch directory of the logoff tests as the current directory.
class HeadlessReportTest : public LogoffFixture {
 protected:
  void SetUp() override {
    LogoffFixture::SetUp();
    GTEST_FLAG_SET(death_test_style, "fast");
  }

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
          testlib::set_setting("KELCOMM", "stdio");
          if (console == Console::kTerminal) {
            terminal::console_init_with(std::make_unique<testlib::FakeConsoleDevice>(), true);
          } else {
            terminal::console_init();
          }
          support::session_state().args = {"VARDELO"};
          session::start_session();
        },
        ExitedWithCode(99), "");
  }
};

TEST_F(HeadlessReportTest, UsageAndFatalReportGoToStandardError) {
  start_without_arguments(Console::kHeadless);
  EXPECT_EQ(read("err.out"),
            "Usage:   vardelo CONFIG_FILE SYSTEM_DIR [mode] [LOCAL]\r\n"
            "Example: vardelo /srv/pcb/DOOR/VARDELO.CFG /srv/pcb LOCAL\r\n"
            "03-07-26 14:05  in Vardelo 3.44 of 06-30-92\r\n"   // no node number or caller yet
            "Error:  Invalid command parameters\r\n");
  EXPECT_EQ(read("line.out"), kToldCaller);
}

TEST_F(HeadlessReportTest, NeverOnTheCallersLineNorBesideALocalScreen) {
  start_without_arguments(Console::kHeadlessStderrIsTheLine);
  EXPECT_EQ(read("line.out"), kToldCaller);
  start_without_arguments(Console::kTerminal);
  EXPECT_EQ(read("err.out"), "");
  EXPECT_EQ(read("line.out"), kToldCaller);
}

}  // namespace
