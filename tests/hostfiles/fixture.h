// Shared set-up of the host-file tests: a scratch system directory as the
// current directory, the fresh door state on a fake clock, and small file helpers.
// No fatal reporter is installed: a failure is a support::FatalError.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "hostfiles/call_files.h"
#include "hostfiles/door_record.h"
#include "hostfiles/extuser.h"
#include "hostfiles/readbas.h"
#include "hostfiles/system_config.h"
#include "hostfiles/users.h"
#include "platform/clock.h"
#include "support/fatal.h"
#include "support/session_state.h"
#include "support/files.h"
#include "terminal/input.h"
#include "terminal/output.h"
#include "testlib/door_state.h"
#include "testlib/fake_clock.h"

namespace hosttest {

namespace fs = std::filesystem;

inline void write_file(const fs::path& p, const std::string& bytes) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string read_file(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

class HostFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_cwd_ = fs::current_path();
    std::string tmpl = (fs::temp_directory_path() / "hfXXXXXX").string();
    dir_ = fs::path(mkdtemp_portable(tmpl));
    fs::current_path(dir_);
    testlib::fresh_door_state(clock_);
    clock_.set(kToday);
    support::set_fatal_reporter(nullptr);
    support::session_state().system_dir = dir_.string();
    support::session_state().local_caller = false;
    terminal::set_local_screen_sink([this](std::string_view s) { screen_ += s; });
  }
  void TearDown() override {
    hostfiles::readbas_close();
    terminal::set_local_screen_sink({});
    platform::set_clock(nullptr);
    fs::current_path(old_cwd_);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  fs::path path(const std::string& leaf) const { return dir_ / leaf; }
  // The system directory, where the host's PCBOARD.SYS and PCBOARD.DAT are.
  std::string sysdir() const { return dir_.string(); }
  // What the fatal road recorded in "$door.err" of the current directory.
  std::string door_err() const { return read_file(dir_ / "$door.err"); }

  fs::path dir_;
  std::string screen_;
  // The day the records' dates are measured against (expiry, last call).
  static constexpr platform::LocalTime kToday{2026, 3, 14, 10, 30, 0, 0, 6};
  testlib::FakeClock clock_;

 private:
  static std::string mkdtemp_portable(const std::string& tmpl) {
    std::random_device rd;
    for (;;) {
      std::string name = tmpl.substr(0, tmpl.size() - 6) + std::to_string(rd() % 1000000u);
      if (fs::create_directory(name)) return name;
    }
  }
  fs::path old_cwd_;
};

// Runs a statement that must fail with a report holding `text`.
#define EXPECT_FATAL(statement, text)                                                   \
  do {                                                                                  \
    try {                                                                               \
      statement;                                                                        \
      ADD_FAILURE() << "no failure: " #statement;                                       \
    } catch (const ::support::FatalError& e) {                                          \
      EXPECT_NE(std::string(e.what()).find(text), std::string::npos) << "report: " << e.what(); \
    }                                                                                   \
  } while (0)

// Runs a statement that must take the door's fatal road (exit 99) and leave
// `text` in the error log.
#define EXPECT_DOOR_FATAL(statement, text)                                        \
  do {                                                                            \
    EXPECT_EXIT(statement, ::testing::ExitedWithCode(99), "");                    \
    EXPECT_NE(door_err().find(text), std::string::npos) << "error log: " << door_err(); \
  } while (0)

}  // namespace hosttest
