// A scratch system directory as the current directory, with the output engine
// of OutputFixture, a callers log, and a caller's PCBOARD.SYS and USERS record
// on disk when a test needs the records handed over.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "hostfiles/call_files.h"
#include "hostfiles/door_record.h"
#include "hostfiles/readbas.h"
#include "hostfiles/system_config.h"
#include "hostfiles/users.h"
#include "platform/dos_names.h"
#include "platform/fs.h"
#include "platform/line.h"
#include "session/host_files.h"
#include "support/session_state.h"
#include "support/files.h"
#include "terminal/output_fixture.h"
#include "terminal/serial.h"
#include "terminal/watchdogs.h"
#include "testlib/fake_line.h"
#include "testlib/pty_driver.h"
#include "testlib/settings.h"

class LogoffFixture : public OutputFixture {
 protected:
  void SetUp() override {
    OutputFixture::SetUp();
    dir_ = testlib::make_temp_dir("logoff");
    ASSERT_FALSE(dir_.empty());
    old_ = platform::fs_current_dir();
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    testlib::reset_dos_names();  // the test's own directory is the current one
    support::session_state().system_dir = dir_;
    hostfiles::system_config().callers_log = dir_ + "/CALLER";
    for (const char* v : {"PCB-G", "NOSAVE", "COMSPEC", "KELCOMM"}) testlib::unset_setting(v);
  }
  void TearDown() override {
    terminal::serial_reset_for_tests();
    hostfiles::readbas_close();
    for (const char* v : {"PCB-G", "NOSAVE", "COMSPEC"}) testlib::unset_setting(v);
    if (chdir(old_.c_str()) != 0) ADD_FAILURE();
    testlib::remove_tree(dir_);
    OutputFixture::TearDown();
  }

  // A remote caller on a line held in memory; what the test types is read
  // by the door's prompts.
  void open_fake_line() {
    auto fake = std::make_unique<testlib::FakeLine>();
    caller_ = fake.get();
    terminal::SerialConfig cfg;
    cfg.comm_port = 1;
    ASSERT_TRUE(terminal::com_open_line(std::move(fake), cfg));
    remote_caller(false);
    auto& rec = hostfiles::host_record();
    rec.set_i16(hostfiles::host::logon_minute, 14 * 60 + 5);
    rec.set_i16(hostfiles::host::time_allowed, 60);
  }
  void type(const std::string& text) { caller_->incoming += text; }

  std::string path(const std::string& leaf) const { return dir_ + "/" + leaf; }
  std::string read(const std::string& leaf) const { return testlib::read_file_bytes(path(leaf)); }
  void write(const std::string& leaf, std::string_view bytes) { testlib::write_file_bytes(path(leaf), bytes); }
  bool exists(const std::string& leaf) const { return access(path(leaf).c_str(), F_OK) == 0; }

  // A caller JOHN DOE (USERS record 1, the given level) in PCBOARD.SYS and
  // USERS, both read in as start-up would.
  void caller_on_disk(std::uint8_t security = 20) {
    hostfiles::reset_door_record();
    auto& img = hostfiles::host_record();
    img.set_field(hostfiles::host::full_name, hostfiles::host::full_name_width, "JOHN DOE");
    img.set_field(hostfiles::host::first_name, hostfiles::host::first_name_width, "JOHN");
    img.set_u16(hostfiles::host::user_number, 1);
    img.set_field(hostfiles::host::connect_speed, 5, "2400 ");
    write("PCBOARD.SYS", std::string_view(reinterpret_cast<const char*>(img.bytes.data()), hostfiles::kHostHeadSize));
    hostfiles::UserSpec u;
    u.name = "JOHN DOE";
    u.security = security;
    auto rec = hostfiles::make_user_record(u);
    write("USERS", std::string_view(reinterpret_cast<const char*>(rec.bytes.data()), rec.size));
    hostfiles::system_config().users_file = path("USERS");
    session::load_host_record();
    session::load_caller();
  }

  // The callers log as lines without their CR LF.
  std::vector<std::string> log_lines() const {
    std::vector<std::string> out;
    std::string all = read("CALLER");
    std::size_t p = 0;
    while (p < all.size()) {
      std::size_t e = all.find("\r\n", p);
      if (e == std::string::npos) e = all.size();
      out.push_back(all.substr(p, e - p));
      p = e + 2;
    }
    return out;
  }

  std::string dir_;
  std::string old_;
  testlib::FakeLine* caller_ = nullptr;
};
