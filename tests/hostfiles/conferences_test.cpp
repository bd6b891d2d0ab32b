// The conference table: CONFINFO built from the conference configuration,
// its public flags and limits, the waits for another node, and loading.
#include "hostfiles/conferences.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "hostfiles/door_record.h"
#include "hostfiles/extuser.h"
#include "hostfiles/readbas.h"
#include "hostfiles/system_config.h"
#include "hostfiles/users.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "support/fatal.h"
#include "support/files.h"
#include "testlib/door_state.h"
#include "testlib/fake_clock.h"
#include "testlib/settings.h"

namespace hostfiles {
namespace {

// One 33-line block whose lines say where they belong.
std::string block(int n, const std::string& name) {
  std::string s;
  for (int line = 1; line <= kConfBlockLines; ++line) {
    switch (line) {
      case 1: s += name; break;
      case 2: case 4: s += n % 2 ? "-1" : " 0"; break;
      case 5: s += "2"; break;
      case 6: s += "-1"; break;
      case 7: s += std::to_string(n % 50); break;
      case 8: case 9: s += "7"; break;
      default: s += "C:\\CONF" + std::to_string(n) + "\\LINE" + std::to_string(line); break;
    }
    s += "\r\n";
  }
  return s;
}

class ConferencesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vardelo_conf_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(tmpl));
    dir_ = tmpl;
    testlib::fresh_door_state(clock_);
    testlib::set_setting("CONFINFO", dir_ + "/CONFINFO");
    support::set_fatal_reporter(nullptr);
    host_record().set_flag2(host::display, true);
    set_extuser_file_name(dir_ + "/EXTUSER");
    system_config().conf_config_file = dir_ + "/CNAMES";
  }
  void TearDown() override {
    platform::set_clock(nullptr);
    testlib::unset_setting("CONFINFO");
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  void write_config(const std::string& text) {
    std::ofstream(dir_ + "/CNAMES", std::ios::binary) << text;
  }
  std::vector<std::uint8_t> confinfo() {
    std::ifstream in(dir_ + "/CONFINFO", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  ConfRecord record(const std::vector<std::uint8_t>& table, int n) {
    ConfRecord r;
    std::copy(table.begin() + n * 473, table.begin() + (n + 1) * 473, r.bytes.begin());
    return r;
  }

  // What the door does while it waits: a star before each wait, no waits
  // once the call is over (ended_); the lines it would log.
  bool ended_ = false;
  ConferenceTableEvents events_{
      .waiting =
          [this] {
            if (ended_) return false;
            out_ += "*";
            return true;
          },
      .still_waiting = [this] { return !ended_; },
      .note = [this](std::string_view line) { notes_ += std::string(line) + "\n"; },
  };

  std::string dir_;
  std::string out_;
  std::string notes_;
  testlib::FakeClock clock_;
};

TEST_F(ConferencesTest, BuildsAtMostCPlus41RecordsAfterTenWaits) {
  std::string text;
  for (int n = 0; n < 200; ++n) text += block(n, n == 1 ? "TWELVE CHARS" : "Conf " + std::to_string(n));
  write_config(text);
  system_config().public_confs = "X.X";
  int idles = 0;
  clock_.on_idle = [&](int) { ++idles; };
  open_conference_table(events_);
  clock_.on_idle = nullptr;

  EXPECT_EQ("**********", out_);  // one a second while another node might be building it
  EXPECT_EQ(0u, notes_.find("New CONFINFO file created by "));
  EXPECT_GE(clock_.idled_ms(), 10000);
  EXPECT_EQ(10, idles);  // each wait blocked for its whole second
  EXPECT_EQ(130, highest_conference());
  auto table = confinfo();
  ASSERT_EQ(131u * 473u, table.size());
  const bool expect_public[] = {true, false, true, true, true};
  for (int n = 0; n < 5; ++n) EXPECT_EQ(expect_public[n], record(table, n).is_public()) << n;
  EXPECT_TRUE(record(table, 130).is_public());

  ConfRecord one = record(table, 1);
  EXPECT_EQ("TWELVE CHA", one.name());
  EXPECT_EQ(1, one.u8(ConfRecord::kLine2));
  EXPECT_EQ(1, one.u8(ConfRecord::kPathPair));
  EXPECT_EQ(2, one.private_mode());
  EXPECT_EQ(1, one.echo_mode());  // a "-1" line
  EXPECT_EQ(1, one.add_security());
  EXPECT_EQ(7, one.u16(ConfRecord::kAddMinutes));
  EXPECT_EQ("C:\\CONF1\\LINE10", one.msg_file());
  const std::pair<std::size_t, int> paths[] = {{ConfRecord::kNewsFile, 13}, {ConfRecord::kPathA1, 15},
                                               {ConfRecord::kPathA2, 16},   {ConfRecord::kPathB1, 18},
                                               {ConfRecord::kPathB2, 19},   {ConfRecord::kLine21, 21},
                                               {ConfRecord::kLine22, 22},   {ConfRecord::kLine24, 24},
                                               {ConfRecord::kBulletinList, 25}, {ConfRecord::kLine30, 30},
                                               {ConfRecord::kLine31, 31},   {ConfRecord::kDownloadList, 33}};
  for (auto [off, line] : paths)
    EXPECT_EQ("C:\\CONF1\\LINE" + std::to_string(line), one.text(off, 32)) << line;
  EXPECT_EQ("400 eltkwn360", one.text(ConfRecord::kStamp, 16));
  EXPECT_EQ(0, one.u8(ConfRecord::kAutoRegMin));
  EXPECT_EQ(255, one.auto_reg_min());
  // Text fields: length byte, characters, zeros.
  EXPECT_EQ(10, one.u8(ConfRecord::kName));
  EXPECT_EQ(0, one.u8(ConfRecord::kZero457));

  // The next run finds the table at once.
  out_.clear();
  reset_conferences_for_tests();
  open_conference_table(events_);
  EXPECT_EQ("", out_);
  load_conference(2);
  EXPECT_EQ("Conf 2", current_conference().name());
}

// The table keeps 31 characters of a path; the door opens a message base
// by its whole name, read again from the configuration when the field is
// full, and stops rather than open a name the configuration no longer holds.
TEST_F(ConferencesTest, LongPathsKeep31CharactersAndBasesOpenByTheWholeName) {
  const std::string longpath = "/srv/" + std::string(300, 'P');
  const std::string exact = "C:\\" + std::string(28, 'E');  // fills the field exactly
  auto with_base = [](std::string b, int n, const std::string& base) {
    const std::string line10 = "C:\\CONF" + std::to_string(n) + "\\LINE10";
    return b.replace(b.find(line10), line10.size(), base);
  };
  write_config(with_base(block(0, "Main"), 0, longpath) + with_base(block(1, "Two"), 1, exact) + block(2, "Three"));
  open_conference_table(events_);
  EXPECT_EQ(longpath.substr(0, 31), record(confinfo(), 0).msg_file());
  struct Case {
    std::uint16_t conference;
    std::string whole;
  };
  for (const Case& c : {Case{0, longpath}, Case{1, exact}, Case{2, "C:\\CONF2\\LINE10"}}) {
    load_conference(c.conference);
    EXPECT_EQ(c.whole, current_msg_file()) << c.conference;
  }

  // The configuration changed since the build, or is gone: the cut name is
  // never taken.
  write_config(block(0, "Main"));
  load_conference(0);
  try {
    current_msg_file();
    ADD_FAILURE() << "a cut name was taken";
  } catch (const support::FatalError& e) {
    EXPECT_STREQ("Error: CONFINFO holds conference 0's message base cut to 31 characters, and CNAMES does not hold it whole",
                 e.what());
    EXPECT_NE(e.detail().find("line 10 of " + dir_ + "/CNAMES holds \"C:\\CONF0\\LINE10\""), std::string::npos) << e.detail();
    EXPECT_NE(e.detail().find("delete CONFINFO"), std::string::npos) << e.detail();
  }
  std::filesystem::remove(dir_ + "/CNAMES");
  EXPECT_THROW(current_msg_file(), support::FatalError);
}

TEST_F(ConferencesTest, ConfigurationStoppingMidBlock) {
  std::string text = block(0, "Main") + block(1, "Second");
  std::string third = block(2, "Third");
  text += third.substr(0, third.find("LINE10"));  // cut in line 10
  write_config(text);
  open_conference_table(events_);
  auto table = confinfo();
  ASSERT_EQ(3u * 473u, table.size());
  ConfRecord last = record(table, 2);
  EXPECT_EQ("Third", last.name());
  EXPECT_EQ("", last.text(ConfRecord::kDownloadList, 32));  // never read: empty, not the end marker
}

TEST_F(ConferencesTest, MissingConfigurationIsFatal107) {
  try {
    open_conference_table(events_);
    ADD_FAILURE() << "built without a configuration";
  } catch (const support::FatalError& e) {
    EXPECT_EQ(0u, std::string(e.what()).find("Error: [107] Can't open: ")) << e.what();
    EXPECT_NE(std::string::npos, std::string(e.what()).find("CNAMES")) << e.what();
  }
  // No empty table is left behind to stop the next run from building one.
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/CONFINFO"));
}

// A table cut short (a node killed building it) is built again at once; a
// build that cannot be written whole leaves no table at all; a caller who
// has hung up does not sit through the ten waits.
TEST_F(ConferencesTest, CutTablesAreRebuiltAndBuildsAreWholeOrNothing) {
  write_config(block(0, "Main") + block(1, "Second") + block(2, "Third"));
  open_conference_table(events_);
  const auto whole = confinfo();
  ASSERT_EQ(3u * 473u, whole.size());
  for (std::size_t cut : {std::size_t{0}, std::size_t{473 + 100}, std::size_t{2 * 473}}) {
    std::filesystem::resize_file(dir_ + "/CONFINFO", cut);
    out_.clear();
    reset_conferences_for_tests();
    open_conference_table(events_);
    EXPECT_EQ("", out_) << cut;  // no waits
    EXPECT_NE(std::string::npos, notes_.find("CONFINFO was cut short: built again")) << cut;
    EXPECT_EQ(whole, confinfo()) << cut;
    EXPECT_EQ(2, highest_conference()) << cut;
  }

  std::filesystem::remove(dir_ + "/CONFINFO");
  int writes = 0;
  platform::set_fs_fault_hook([&](std::string_view op, const std::string&) {
    return op == "write" && ++writes == 1 ? platform::dos_error_from_errno(ENOSPC) : 0;
  });
  EXPECT_THROW(open_conference_table(events_), support::FatalError);
  platform::set_fs_fault_hook({});
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/CONFINFO"));
  for (const auto& e : std::filesystem::directory_iterator(dir_))
    EXPECT_EQ(std::string::npos, e.path().filename().string().find("CONFINFO")) << e.path();

  out_.clear();
  reset_conferences_for_tests();
  ended_ = true;
  auto idled = clock_.idled_ms();
  open_conference_table(events_);
  EXPECT_EQ("", out_);
  EXPECT_EQ(idled, clock_.idled_ms());
  EXPECT_EQ(whole, confinfo());
}

// A hang-up in the middle of a wait wakes it, and the table is built at once.
TEST_F(ConferencesTest, HangUpInAWaitEndsTheWaits) {
  write_config(block(0, "Main"));
  clock_.wake_at_idled_ms = clock_.idled_ms() + 2500;
  clock_.on_idle = [&](int ms) {
    if (clock_.idled_ms() + ms >= clock_.wake_at_idled_ms) ended_ = true;
  };
  open_conference_table(events_);
  clock_.on_idle = nullptr;
  EXPECT_EQ("***", out_);
  EXPECT_EQ(2500, clock_.idled_ms());
  EXPECT_EQ(0, highest_conference());
}

// A table built for the EXTUSER file's own count of conferences (here 10, so
// 51 records of a configuration of 60) is whole: the next run keeps it.
// An EXTUSER left empty by a node that died making it is made again, and
// the table is built with it, instead of every call ending in a read failure.
TEST_F(ConferencesTest, EmptyExtuserIsMadeAgainAndTheTableBuilt) {
  write_config(block(0, "Main") + block(1, "Second"));
  std::ofstream(dir_ + "/EXTUSER", std::ios::binary).flush();
  open_conference_table(events_);
  EXPECT_EQ(2u * 473u, confinfo().size());
  EXPECT_EQ(569u, std::filesystem::file_size(dir_ + "/EXTUSER"));
}

TEST_F(ConferencesTest, TableOfTheExtuserCountIsNotRebuilt) {
  std::string text;
  for (int n = 0; n < 60; ++n) text += block(n, "Conf " + std::to_string(n));
  write_config(text);
  std::ofstream(dir_ + "/EXTUSER", std::ios::binary) << std::string("\x0a\x00", 2) << std::string(400, '\0');
  open_conference_table(events_);
  ASSERT_EQ(51u * 473u, confinfo().size());
  struct stat before {};
  ASSERT_EQ(0, stat((dir_ + "/CONFINFO").c_str(), &before));
  reset_conferences_for_tests();
  reset_extuser();
  set_extuser_file_name(dir_ + "/EXTUSER");
  open_conference_table(events_);
  struct stat after {};
  ASSERT_EQ(0, stat((dir_ + "/CONFINFO").c_str(), &after));
  EXPECT_EQ(before.st_ino, after.st_ino);  // the same file: not built again
  EXPECT_EQ(50, highest_conference());
}

}  // namespace
}  // namespace hostfiles
