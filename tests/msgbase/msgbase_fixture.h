// Test fixture for the message base: temporary bases built byte by byte, the
// door's output collected, and a fresh reader for every test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "hostfiles/door_record.h"
#include "hostfiles/users.h"
#include "mailentry/base_reports.h"
#include "msgbase/format.h"
#include "msgbase/reader.h"
#include "msgbase/writer.h"
#include "platform/clock.h"
#include "support/session_state.h"
#include "support/fatal.h"
#include "terminal/output.h"
#include "testlib/door_state.h"
#include "testlib/fake_clock.h"
#include "testlib/settings.h"

namespace msgbase::testing {

using Bytes = std::vector<std::uint8_t>;

inline Bytes read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
inline void write_all(const std::string& path, const Bytes& b) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}
inline Bytes mbf(std::int32_t v) {
  Bytes b(4);
  mbf4_put(b.data(), v);
  return b;
}

// A message as a test lays it into a base.
struct HandMsg {
  std::int32_t number = 0;
  std::string to = "ALL";
  std::string from = "SOMEONE";
  char status = ' ';
  bool killed_flag = false;   // active flag 0xE2
  bool killed_index = false;  // negative index entry
  std::vector<std::string> lines{"hello"};
  int block_count = -1;       // -1: 1 + the text blocks
};

inline MsgHeader hand_header(const HandMsg& m, int text_blocks) {
  MsgHeader h;
  h.fill(' ');
  h.set_u8(MsgHeader::kStatus, static_cast<std::uint8_t>(m.status));
  h.set_number(m.number);
  h.set_reference(0);
  h.set_u8(MsgHeader::kBlocks, static_cast<std::uint8_t>(m.block_count >= 0 ? m.block_count : text_blocks + 1));
  h.set_field(MsgHeader::kDate, 8, "04-14-92");
  h.set_field(MsgHeader::kTime, 5, "12:00");
  h.set_field(MsgHeader::kTo, 25, m.to);
  mbf4_put(h.at(MsgHeader::kReadDate), 0);
  h.set_field(MsgHeader::kFrom, 25, m.from);
  h.set_field(MsgHeader::kSubject, 25, "Subject " + std::to_string(m.number));
  h.set_u8(MsgHeader::kActive, m.killed_flag ? kKilledFlag : kActiveFlag);
  return h;
}

// Writes path and path.NDX: a base header (high, low, active count = the
// number of messages) and the messages in order.
inline void write_base(const std::string& path, std::int32_t high, std::int32_t low,
                       const std::vector<HandMsg>& msgs) {
  Bytes file(kBlockSize, 0);
  MsgBaseHeader base;
  base.set_high(high);
  base.set_low(low);
  base.set_active_count(static_cast<std::int32_t>(msgs.size()));
  base.set_lock_text(false);
  std::copy(base.bytes.begin(), base.bytes.end(), file.begin());
  std::vector<std::int32_t> index;
  for (const HandMsg& m : msgs) {
    Bytes text;
    for (const auto& l : m.lines) {
      text.insert(text.end(), l.begin(), l.end());
      text.push_back(kLineEnd);
    }
    while (text.size() % kBlockSize) text.push_back(' ');
    if (text.empty()) text.assign(kBlockSize, ' ');
    std::int32_t record = static_cast<std::int32_t>(file.size() / kBlockSize);
    MsgHeader h = hand_header(m, static_cast<int>(text.size() / kBlockSize));
    file.insert(file.end(), h.bytes.begin(), h.bytes.end());
    file.insert(file.end(), text.begin(), text.end());
    std::size_t pos = static_cast<std::size_t>(m.number - low);
    if (index.size() <= pos) index.resize(pos + 1, 0);
    index[pos] = m.killed_index ? -(record + 1) : record + 1;
  }
  write_all(path, file);
  Bytes ndx;
  for (std::int32_t e : index) {
    Bytes b = mbf(e);
    ndx.insert(ndx.end(), b.begin(), b.end());
  }
  write_all(path + ".NDX", ndx);
}

// Rewrites the high and low numbers of the base header at `path`, as a
// damaged or out-of-step base would hold them.
inline void set_base_numbers(const std::string& path, std::int32_t high, std::int32_t low) {
  Bytes file = read_all(path);
  if (file.size() < kBlockSize) file.resize(kBlockSize, 0);
  MsgBaseHeader h;
  std::copy(file.begin(), file.begin() + kBlockSize, h.bytes.begin());
  h.set_high(high);
  h.set_low(low);
  std::copy(h.bytes.begin(), h.bytes.end(), file.begin());
  write_all(path, file);
}

// The largest number a base header holds (2^31 - 128): its single keeps 24 bits.
inline constexpr std::int32_t kTopNumber = 2147483520;

class MsgBaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vardelo_msgbase_XXXXXX";
    dir_ = mkdtemp_or_die(tmpl);
    path_ = dir_ + "/MSGS";
    for (const char* v : {"NOTEAR", "NOVIA", "TAGLINE", "ECHOFLAG"}) testlib::unset_setting(v);
    testlib::fresh_door_state(clock_);
    hostfiles::host_record().set_flag2(hostfiles::host::display, true);  // the local screen shows output
    support::set_fatal_reporter(nullptr);
    terminal::set_local_screen_sink([this](std::string_view s) { out_ += s; });
    terminal::set_serial_sink([](std::string_view) {});
  }
  void TearDown() override {
    close_message_base();
    terminal::set_local_screen_sink({});
    terminal::set_serial_sink({});
    platform::set_clock(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  static std::string mkdtemp_or_die(char* tmpl);

  // Opens the base for a caller of the given name and security.
  void open(const std::string& caller = "JOHN DOE", int security = 10) {
    open_message_base(path_, mailentry::message_base_run());
    MsgReader& r = msg_reader();
    const std::string padded = pad25(caller);
    r.caller_name = std::string_view(padded);
    r.caller_host_name = std::string_view(padded);
    r.caller_record = 5;
    r.caller_security = security;
    read_base_header();
  }
  // A comment to the sysop with these lines, as the editor leaves it.
  void compose(const std::vector<std::string>& lines) {
    HandMsg m;
    m.to = "SYSOP";
    m.from = "JOHN DOE";
    m.status = '~';
    draft_.header = hand_header(m, 0);
    MsgLines& ml = draft_.lines;
    ml = MsgLines{};
    ml.count = static_cast<std::uint16_t>(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) ml.line[i + 1] = lines[i];
  }
  // The composed comment saved, with what the mail entry says of it.
  std::int32_t save() { return save_message(draft_, mailentry::save_reports()); }
  static std::string pad25(std::string s) {
    s.resize(25, ' ');
    return s;
  }

  Draft draft_;  // the comment as the editor hands it to the save
  std::string dir_;
  std::string path_;
  std::string out_;
  testlib::FakeClock clock_;
};

}  // namespace msgbase::testing
