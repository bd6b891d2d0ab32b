// The output fixture with a remote caller on a line held in memory: the test
// types into `caller->incoming` and reads what the door sent in `line`.
#pragma once

#include <memory>
#include <string>

#include "output_fixture.h"
#include "platform/line.h"
#include "terminal/serial.h"
#include "terminal/watchdogs.h"
#include "testlib/fake_line.h"

class InputFixture : public OutputFixture {
 protected:
  void SetUp() override {
    OutputFixture::SetUp();
    auto fake = std::make_unique<testlib::FakeLine>();
    caller = fake.get();
    terminal::SerialConfig cfg;
    cfg.comm_port = 1;
    cfg.bios_driver = true;
    ASSERT_TRUE(terminal::com_open_line(std::move(fake), cfg));
    remote_caller(false);
    // Plenty of time unless a test says otherwise.
    auto& rec = hostfiles::host_record();
    rec.set_i16(hostfiles::host::logon_minute, 14 * 60 + 5);
    rec.set_i16(hostfiles::host::time_allowed, 60);
    rec.set_i16(hostfiles::host::minutes_used, 0);
    rec.set_i16(hostfiles::host::conf_add_time, 0);
    rec.set_i16(hostfiles::host::credit_minutes, 0);
  }
  void TearDown() override {
    clock_.on_idle = nullptr;
    clock_.on_wait_input = nullptr;
    terminal::serial_reset_for_tests();
    OutputFixture::TearDown();
  }
  // The caller types `text`; the door's prompt reads it.
  void type(const std::string& text) { caller->incoming += text; }
  int clock_seconds() {
    auto t = clock_.now();
    return (t.hour * 60 + t.minute) * 60 + t.second - (14 * 60 + 5) * 60;
  }

  testlib::FakeLine* caller = nullptr;
};
