// The debug copy and the diagnostic channel: the file layer's reports go into
// the copy while it is open and back to the local console when it closes,
// never to standard output (the caller's line under KELCOMM=stdio).
#include "terminal/debug_file.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "hostfiles/call_files.h"
#include "platform/curses.h"
#include "session/state.h"
#include "support/errout.h"
#include "terminal/console.h"
#include "testlib/door_state.h"
#include "testlib/pty_driver.h"

namespace {

class DebugFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testlib::fresh_door_state(clock_);
    dir_ = testlib::make_temp_dir("debugfile");
    ASSERT_FALSE(dir_.empty());
    terminal::console_init_with(std::make_unique<platform::FakeConsoleDevice>(), true);
  }
  void TearDown() override {
    terminal::close_debug_file();
    terminal::reset_console_for_tests();
    platform::set_clock(nullptr);
    testlib::remove_tree(dir_);
  }
  static std::string row(int r) { return terminal::console_screen().row_text(r); }
  // A report of the file layer, and what of it reached standard output.
  static std::string report(const char* text) {
    testing::internal::CaptureStdout();
    support::file_error_output(text);
    return testing::internal::GetCapturedStdout();
  }

  platform::FakeClock clock_;
  std::string dir_;
};

TEST_F(DebugFileTest, ReportsGoToTheCopyWhileOpenThenBackToTheConsole) {
  const std::string debug = dir_ + "/DEBUG.OUT";
  hostfiles::door_files().debug_file = debug;
  session::session_state().debug_copy = true;
  terminal::open_debug_file();
  ASSERT_TRUE(terminal::debug_file_open());
  EXPECT_EQ(report("[2] Can't open: A.DAT"), "");
  EXPECT_EQ(row(1).substr(0, 6), std::string(6, ' '));   // not on the screen meanwhile

  terminal::close_debug_file();   // Alt-F off, or the fatal road
  EXPECT_EQ(testlib::read_file_bytes(debug), "[2] Can't open: A.DAT\r\n");
  EXPECT_EQ(report("[2] Can't open: B.DAT"), "");
  EXPECT_EQ(row(1).substr(0, 21), "[2] Can't open: B.DAT");
  EXPECT_EQ(testlib::read_file_bytes(debug), "[2] Can't open: A.DAT\r\n");

  // Nor once the console has given the terminal back at the end.
  terminal::console_shutdown();
  EXPECT_EQ(report("[5] Can't open: C.DAT"), "");
}

}  // namespace
