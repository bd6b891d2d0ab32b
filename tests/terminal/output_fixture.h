// A fresh output engine for each test: every session record reset, a fake
// clock, and the local screen and caller's line collected as strings.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "hostfiles/conferences.h"
#include "hostfiles/door_record.h"
#include "hostfiles/extuser.h"
#include "hostfiles/system_config.h"
#include "hostfiles/users.h"
#include "platform/clock.h"
#include "platform/line.h"
#include "testlib/door_state.h"
#include "support/session_state.h"
#include "terminal/input.h"
#include "terminal/more.h"
#include "terminal/output.h"
#include "terminal/serial.h"
#include "testlib/fake_clock.h"
#include "testlib/fake_line.h"

class OutputFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    testlib::fresh_door_state(clock_);
    terminal::set_local_screen_sink([this](std::string_view s) { screen += s; });
    terminal::set_serial_sink([this](std::string_view s) { line += s; });
  }
  void TearDown() override {
    terminal::set_local_screen_sink({});
    terminal::set_serial_sink({});
    terminal::serial_reset_for_tests();
    platform::set_clock(nullptr);
  }
  // A remote caller with ANSI, on a line with its carrier up unless the test
  // opened one of its own (what the door sends still goes to `line`).
  void remote_caller(bool graphics = true) {
    if (!terminal::com_is_open()) {
      ASSERT_TRUE(terminal::com_open_line(std::make_unique<testlib::FakeLine>(), terminal::SerialConfig{}));
    }
    support::session_state().local_caller = false;
    terminal::output_state().graphics = graphics;
  }

  testlib::FakeClock clock_;
  std::string screen;
  std::string line;
};
