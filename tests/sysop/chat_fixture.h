// The sysop fixture with a remote caller on a line held in memory and a
// multi-node system (this is node 2) whose node status file sits in the
// test's directory.
#pragma once

#include <memory>
#include <string>

#include "platform/line.h"
#include "status_fixture.h"
#include "sysop/chat.h"
#include "sysop/node_status.h"
#include "terminal/serial.h"
#include "testlib/fake_line.h"

class ChatFixture : public SysopFixture {
 protected:
  void SetUp() override {
    SysopFixture::SetUp();
    auto fake = std::make_unique<testlib::FakeLine>();
    caller = fake.get();
    terminal::SerialConfig sc;
    sc.comm_port = 1;
    sc.bios_driver = true;
    ASSERT_TRUE(terminal::com_open_line(std::move(fake), sc));
    terminal::set_serial_sink({});   // the line itself records what was sent
    support::session_state().local_caller = false;
    auto& rec = hostfiles::host_record();
    rec.set_i16(hostfiles::host::logon_minute, 14 * 60);
    rec.set_i16(hostfiles::host::time_allowed, 120);
    for (auto off : {hostfiles::host::minutes_used, hostfiles::host::conf_add_time,
                     hostfiles::host::credit_minutes})
      rec.set_i16(off, 0);
    auto& cfg = hostfiles::system_config();
    cfg.multi_node = true;
    cfg.node_number = "2";
    cfg.chat_poll_seconds = 60;
    file_ = dir_ + "/USERNET.DAT";
    cfg.node_status_file = file_;
  }
  void TearDown() override {
    clock_.on_idle = nullptr;
    terminal::serial_reset_for_tests();
    SysopFixture::TearDown();
  }

  // A 53-byte record: status bytes, node field, name, city.
  static std::string node_record(std::string_view status, std::string_view node,
                                 std::string_view name = "", std::string_view city = "") {
    std::string r(53, ' ');
    r.replace(0, status.size(), status);
    r.replace(2, node.size(), node);
    r.replace(4, name.size(), name);
    r.replace(29, city.size(), city);
    return r;
  }
  void write_nodes(const std::string& bytes) { testlib::write_file_bytes(file_, bytes); }
  // What the caller received.
  const std::string& sent() const { return caller->sent; }
  static int count(const std::string& hay, const std::string& needle) {
    int n = 0;
    for (auto p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1)) ++n;
    return n;
  }

  testlib::FakeLine* caller = nullptr;
  std::string file_;
};
