// The side channels of the output: the debug copy with the diagnostic
// channel, and the printer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "hostfiles/call_files.h"
#include "hostfiles/door_record.h"
#include "hostfiles/system_config.h"
#include "platform/curses.h"
#include "platform/fs.h"
#include "support/session_state.h"
#include "support/errout.h"
#include "terminal/console.h"
#include "terminal/debug_file.h"
#include "terminal/output.h"
#include "terminal/printer.h"
#include "testlib/door_state.h"
#include "testlib/fake_clock.h"
#include "testlib/fake_console.h"
#include "testlib/pty_driver.h"
#include "testlib/settings.h"

namespace {

// Fresh modules, a console on a fake terminal, a scratch directory.
class ChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testlib::fresh_door_state(clock_);
    dir_ = testlib::make_temp_dir("channels");
    ASSERT_FALSE(dir_.empty());
    terminal::console_init_with(std::make_unique<testlib::FakeConsoleDevice>(), true);
  }
  void TearDown() override {
    terminal::close_debug_file();
    terminal::printer_close();
    testlib::unset_setting("KELPRN");
    terminal::reset_console_for_tests();
    platform::set_clock(nullptr);
    testlib::remove_tree(dir_);
  }

  testlib::FakeClock clock_;
  std::string dir_;
};

// The file layer's reports go into the debug copy while it is open and back
// to the local console when it closes, never to standard output (the
// caller's line under KELCOMM=stdio).
class DebugFileTest : public ChannelTest {
 protected:
  static std::string row(int r) { return terminal::console_screen().row_text(r); }
  // A report of the file layer, and what of it reached standard output.
  static std::string report(const char* text) {
    testing::internal::CaptureStdout();
    support::file_error_output(text);
    return testing::internal::GetCapturedStdout();
  }
};

TEST_F(DebugFileTest, ReportsGoToTheCopyWhileOpenThenBackToTheConsole) {
  const std::string debug = dir_ + "/DEBUG.OUT";
  hostfiles::door_files().debug_file = debug;
  support::session_state().debug_copy = true;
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

// A KELPRN file the sysop named is made when missing; a missing printer
// device is no printer (the time-out), never a file made in its place.
class PrinterTest : public ChannelTest {
 protected:
  void SetUp() override {
    ChannelTest::SetUp();
    hostfiles::host_record().set_field(hostfiles::host::printer, 2, "-1");
    terminal::output_state().printer_echo = true;
  }
  static std::string printer_flag() {
    return std::string(hostfiles::host_record().field(hostfiles::host::printer, 2));
  }
};

TEST_F(PrinterTest, NamedFileIsMadeWhenMissingAndAppendedTo) {
  const std::string prn = dir_ + "/PRN.TXT";
  testlib::set_setting("KELPRN", prn);
  hostfiles::system_config().printer_port = 1;
  terminal::print_text("one\r\n");
  terminal::printer_close();
  terminal::print_text("two\r\n");
  terminal::printer_close();
  EXPECT_EQ(testlib::read_file_bytes(prn), "one\r\ntwo\r\n");
  EXPECT_EQ(printer_flag(), "-1");
  EXPECT_TRUE(terminal::output_state().printer_echo);
}

TEST_F(PrinterTest, MissingDeviceIsNoPrinter) {
  // No KELPRN: port 200 is /dev/lp199, which no machine has.
  const std::string device = "/dev/lp199";
  ASSERT_FALSE(platform::fs_exists(device));
  hostfiles::system_config().printer_port = 200;
  terminal::print_text("lost\r\n");
  const bool made = platform::fs_exists(device);
  if (made && !platform::fs_is_dir(device)) platform::fs_delete(device);
  EXPECT_FALSE(made);
  EXPECT_EQ(printer_flag(), " 0");   // the printer's time-out
  EXPECT_FALSE(terminal::output_state().printer_echo);
}

}  // namespace
