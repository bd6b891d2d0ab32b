// The printer: a KELPRN file the sysop named is made when missing; a missing
// printer device is no printer (the time-out), never a file made in its place.
#include "terminal/printer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "hostfiles/door_record.h"
#include "hostfiles/system_config.h"
#include "platform/fs.h"
#include "terminal/output.h"
#include "testlib/door_state.h"
#include "testlib/pty_driver.h"

namespace {

class PrinterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testlib::fresh_door_state(clock_);
    dir_ = testlib::make_temp_dir("printer");
    ASSERT_FALSE(dir_.empty());
    hostfiles::host_record().set_field(hostfiles::host::printer, 2, "-1");
    terminal::output_state().printer_echo = true;
  }
  void TearDown() override {
    terminal::printer_close();
    unsetenv("KELPRN");
    platform::set_clock(nullptr);
    testlib::remove_tree(dir_);
  }
  static std::string printer_flag() {
    return std::string(hostfiles::host_record().field(hostfiles::host::printer, 2));
  }

  platform::FakeClock clock_;
  std::string dir_;
};

TEST_F(PrinterTest, NamedFileIsMadeWhenMissingAndAppendedTo) {
  const std::string prn = dir_ + "/PRN.TXT";
  setenv("KELPRN", prn.c_str(), 1);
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
