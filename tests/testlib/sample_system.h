// The sample system the end-to-end tests run against: built by `pcbhost init`,
// the built programs' paths, a call started through `pcbhost call`, and the
// byte helpers that read back what the door left in the host's files.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "testlib/pty_driver.h"

namespace testlib {

// The built programs (they may be missing when only the tests were built).
std::string pcbhost_path();
std::string vardelo_path();
// Both programs built, for the tests that run them.
bool door_programs_built();
// The telnet client pcbhost's telnet and relay calls start (scripts/deps
// installs it): a machine without it must not pass such a test quietly.
::testing::AssertionResult telnet_client_installed();

// pcbhost with these arguments on a pseudo-terminal of its own: its exit code
// (-1 when it did not end in time) and, when asked, what it wrote.
int run_pcbhost(const std::vector<std::string>& args, std::string* output = nullptr,
                int timeout_ms = 20000);
// A fresh directory holding `pcbhost init DIR --with-confinfo`; "" (and the
// directory gone, pcbhost's words in *why) when that fails.
std::string make_sample_system(std::string_view tag, std::string* why = nullptr);
// `pcbhost prepare DIR ARGS...`, the record of a call waiting for the door; its exit code.
int prepare_call(const std::string& dir, const std::vector<std::string>& args = {},
                 std::string* output = nullptr);

// The environment a door run by hand gets from its host: drive C: at `dir`,
// the caller's line at `comm`, the main board's files, no debug copy, no
// console chosen and no graphics forced.
std::vector<std::string> door_env(const std::string& dir, const std::string& comm);

// `pcbhost call DIR ARGS...` with the person's terminal made sane first, as a
// real person's would be; env as PtyProcess::start takes it.
bool start_call(PtyProcess& person, const std::string& dir, const std::vector<std::string>& args = {},
                const std::vector<std::string>& env = {});
// Waits for `wait_for`, then types `type`; on a time-out says what it waited
// for and what came instead, and types nothing.
::testing::AssertionResult answer(PtyChannel& line, const std::string& wait_for, const std::string& type,
                                  int timeout_ms = 10000);

// Text with its colour codes (ESC [ ... m) taken out.
std::string without_colours(std::string text);

// Bytes of the host's files.
std::uint8_t byte_at(const std::string& s, std::size_t off);
// A whole-number MBF single as the host's BASIC writes it (message numbers,
// index entries, dates as YYMMDD).
std::int32_t mbf_value(const std::string& s, std::size_t off);
// Message text split at its line ends (0xE3); what follows the last one is
// block padding and is dropped.
std::vector<std::string> text_lines(std::string_view text);
// Message n of the main board of the sample system in `dir`, found through
// the index: its 128-byte header ("" when there is none) and, when asked, its
// text lines.
std::string main_board_message(const std::string& dir, std::int32_t n, std::vector<std::string>* lines = nullptr);

// A test on a sample system of its own, built before each test and removed
// after; with `prepared`, a call also waits in PCBOARD.SYS for the door.
// A subclass that sets up more calls SampleSystemTest::SetUp() first and
// stops when it failed (HasFatalFailure()).
class SampleSystemTest : public ::testing::Test {
 protected:
  explicit SampleSystemTest(std::string tag, bool prepared = false);
  void SetUp() override;
  void TearDown() override;
  // A file of the system by its path below the system directory.
  std::string file(const std::string& rel) const;
  void put(const std::string& rel, const std::string& bytes) const;
  // Replaces line n (from 1) of the system's PCBOARD.DAT, or of another
  // node's ("NODE2/PCBOARD.DAT").
  void set_pcboard_dat_line(int n, const std::string& text, const std::string& rel = "PCBOARD.DAT") const;
  // Sets conference c's message base (line 10 of its block of the
  // conference configuration).
  void set_cnames_base(int c, const std::string& name) const;

  std::string dir_;

 private:
  std::string tag_;
  bool prepared_;
};

// Now as strftime formats it, and today as YYMMDD.
std::string now_text(const char* format);
std::string today_yymmdd();

}  // namespace testlib
