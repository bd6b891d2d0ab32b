// A fresh door for the status area and key tests: every session record reset,
// a fake clock at 14:05, the console's model on a fake terminal, the caller's
// line collected, the callers log in a temporary directory, and one known caller.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "hostfiles/call_files.h"
#include "hostfiles/conferences.h"
#include "hostfiles/door_record.h"
#include "hostfiles/extuser.h"
#include "hostfiles/system_config.h"
#include "hostfiles/users.h"
#include "platform/clock.h"
#include "testlib/door_state.h"
#include "platform/curses.h"
#include "support/session_state.h"
#include "support/bytes.h"
#include "sysop/status.h"
#include "terminal/console.h"
#include "terminal/input.h"
#include "terminal/more.h"
#include "terminal/output.h"
#include "terminal/watchdogs.h"
#include "testlib/fake_clock.h"
#include "testlib/fake_console.h"
#include "testlib/pty_driver.h"
#include "wiring.h"

// Puts the door's global state into a known condition and collects what the code under test sends
// out. Text for the caller gathers in line_ through the serial sink, the sysop's screen is read
// back from the console model by row and attr, and log reads the callers log from disk. SetUp
// resets everything before it installs the console, sink, hooks and caller, so a derived test
// changes state only after it has run. TearDown takes these out again, since they are global and
// would outlast the fixture.
class SysopFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    testlib::fresh_door_state(clock_);
    auto dev = std::make_unique<testlib::FakeConsoleDevice>();
    // The console takes ownership of the device in the next step, so this plain pointer is fetched
    // before the move; it lets tests queue input and count suspends.
    device_ = dev.get();
    terminal::console_init_with(std::move(dev), true);
    // The sink captures this fixture, which is why TearDown has to clear it before line_ is
    // destroyed.
    terminal::set_serial_sink([this](std::string_view s) { line_ += s; });
    wiring::install_sysop_hooks();
    sysop::status_state().area_up = true;  // the keys act without the start-up's drawing

    dir_ = testlib::make_temp_dir("sysop");
    hostfiles::system_config().callers_log = dir_ + "/CALLER";
    support::session_state().program_name = "VARDELO";
    known_caller();
  }
  void TearDown() override {
    terminal::close_input_file();
    terminal::set_serial_sink({});
    terminal::set_sysop_key_handler({});
    terminal::reset_console_for_tests();
    platform::set_clock(nullptr);
    testlib::remove_tree(dir_);
  }

  // Nora Novak of Oslo, on at 2400 bps with error correction since 13:50.
  void known_caller() {
    hostfiles::UserSpec want;
    want.name = "NORA NOVAK";
    want.city = "OSLO, NORWAY";
    want.password = "SECRET";
    want.security = 20;
    want.last_date = "260301";
    auto& cu = hostfiles::current_user();
    // Replaces the whole record, so the single fields can only be filled in after it.
    cu.record = hostfiles::make_user_record(want);
    cu.record.set_i16(hostfiles::user::times_on, 12);
    cu.record.set_u16(hostfiles::user::files_up, 3);
    cu.record.set_u16(hostfiles::user::files_down, 7);
    support::put_field(cu.record.at(hostfiles::user::data_phone), 13, "555-123-4567");
    support::put_field(cu.record.at(hostfiles::user::home_phone), 13, "555-765-4321");
    support::put_field(cu.record.at(hostfiles::user::expiry_date), 6, "271231");
    support::put_field(cu.record.at(hostfiles::user::comment1), 30, "Likes boats");
    support::put_field(cu.record.at(hostfiles::user::comment2), 30, "Pays in fish");
    // The level is held twice, here and in the record's security byte; both start at 20.
    cu.security = 20;
    cu.conference = 0;
    cu.full_name = "NORA NOVAK";
    cu.loaded = true;
    auto& dr = hostfiles::door_record();
    dr.connect_speed_text = "2400";
    auto& rec = dr.image;
    support::put_field(rec.at(hostfiles::host::connect_speed), 5, "2400");
    // Flags are two characters, "-1" for on and " 0" for off: error correction starts on, the
    // three switches below off.
    support::put_field(rec.at(hostfiles::host::error_correcting), 2, "-1");
    // Fifteen minutes before the fake clock's 14:05.
    support::put_field(rec.at(hostfiles::host::logon_time), 5, "13:50");
    support::put_field(rec.at(hostfiles::host::printer), 2, " 0");
    support::put_field(rec.at(hostfiles::host::page_bell), 2, " 0");
    support::put_field(rec.at(hostfiles::host::caller_alarm), 2, " 0");
    rec.set_u8(hostfiles::host::sysop_next, ' ');
  }

  std::string row(int r) const { return terminal::console_screen().row_text(r); }
  std::uint8_t attr(int col, int r) const { return terminal::console_screen().at(col, r).attr; }
  std::string log() const { return testlib::read_file_bytes(dir_ + "/CALLER"); }

  testlib::FakeClock clock_;
  testlib::FakeConsoleDevice* device_ = nullptr;
  std::string line_;
  std::string dir_;
};
