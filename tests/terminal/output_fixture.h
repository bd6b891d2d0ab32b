// A fresh output engine for each test: every session record reset, a fake
// clock, and the local screen and caller's line collected as strings.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "hostfiles/conferences.h"
#include "hostfiles/door_record.h"
#include "hostfiles/extuser.h"
#include "hostfiles/system_config.h"
#include "hostfiles/users.h"
#include "platform/clock.h"
#include "testlib/door_state.h"
#include "session/state.h"
#include "terminal/input.h"
#include "terminal/more.h"
#include "terminal/output.h"
#include "terminal/placeholders.h"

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
    platform::set_clock(nullptr);
  }
  // A remote caller with ANSI.
  void remote_caller(bool graphics = true) {
    session::session_state().local_caller = false;
    terminal::output_state().graphics = graphics;
  }

  platform::FakeClock clock_;
  std::string screen;
  std::string line;
};
