// A fresh visual editor for each test: every record reset, a fake clock, a
// remote caller on an in-memory line or a local caller on typed-ahead keys,
// and what the caller's screen received collected as a string.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "editor/entry.h"
#include "editor/visual.h"
#include "hostfiles/conferences.h"
#include "hostfiles/door_record.h"
#include "hostfiles/system_config.h"
#include "hostfiles/users.h"
#include "msgbase/reader.h"
#include "platform/clock.h"
#include "testlib/door_state.h"
#include "platform/line.h"
#include "support/session_state.h"
#include "terminal/console.h"
#include "terminal/input.h"
#include "terminal/more.h"
#include "terminal/output.h"
#include "terminal/serial.h"
#include "terminal/watchdogs.h"
#include "testlib/fake_clock.h"
#include "testlib/fake_line.h"

class VisualFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    testlib::fresh_door_state(clock_);
    auto& rec = hostfiles::host_record();
    rec.set_i16(hostfiles::host::logon_minute, 14 * 60);
    rec.set_i16(hostfiles::host::time_allowed, 60);
    editor::editor_state().max_message_lines = 99;
    terminal::set_local_screen_sink([this](std::string_view s) { screen += s; });
    terminal::set_serial_sink([this](std::string_view s) { sent += s; });
    // Once every key is used up, a wait ends the session instead of hanging.
    clock_.on_idle = [this](int ms) {
      if (!input_left()) idle_after_input_ += ms;
      if (idle_after_input_ > 3000) support::session_state().session_ending = true;
    };
  }
  void TearDown() override {
    terminal::set_local_screen_sink({});
    terminal::set_serial_sink({});
    terminal::serial_reset_for_tests();
    platform::set_clock(nullptr);
  }

  // A remote caller with ANSI and the given page length, on a fake line.
  void remote_caller(int page_length = 23) {
    support::session_state().local_caller = false;
    terminal::output_state().graphics = true;
    hostfiles::current_user().record.set_u8(hostfiles::user::page_length,
                                            static_cast<std::uint8_t>(page_length));
    auto l = std::make_unique<testlib::FakeLine>();
    line_ = l.get();
    terminal::SerialConfig cfg;
    cfg.comm_port = 1;
    cfg.bios_driver = false;
    ASSERT_TRUE(terminal::com_open_line(std::move(l), cfg));
  }
  void local_caller() {
    support::session_state().local_caller = true;
    terminal::output_state().graphics = true;
  }
  // Keys as the caller sends them (remote) or as typed ahead (local).
  void keys(std::string_view k) {
    if (line_) line_->incoming.append(k);
    else terminal::input_state().typeahead += k;
  }
  bool input_left() const {
    return (line_ && !line_->incoming.empty()) || terminal::com_rx_count() > 0 ||
           !terminal::input_state().typeahead.empty();
  }
  void text(const std::vector<std::string>& ls) {
    auto& m = editor::draft().lines;
    for (auto& l : m.line) l.clear();
    for (std::size_t i = 0; i < ls.size(); ++i) m.line[i + 1] = ls[i];
    m.count = static_cast<std::uint16_t>(ls.empty() ? 1 : ls.size());
  }
  std::string line(int n) const { return std::string(editor::draft().lines.line[n].view()); }
  // The editor's pieces outside visual_edit: geometry, a drawn screen, the cursor.
  void ready(int at_line, int at_col) {
    editor::set_geometry();
    editor::editor_state().edit_line_no = static_cast<std::int16_t>(at_line);
    editor::visual_state().edit_col = static_cast<std::int16_t>(at_col);
    editor::draw_editor_screen();
  }
  int cur() const { return editor::editor_state().edit_line_no; }
  int col() const { return editor::visual_state().edit_col; }

  testlib::FakeClock clock_;
  testlib::FakeLine* line_ = nullptr;
  std::string screen;   // the local screen's copy
  std::string sent;     // the caller's line
  int idle_after_input_ = 0;
};
