// Appending: the bytes of a saved message, tear and via lines, the empty
// message, the lock waits and take-over, and bases whose header lies.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "msgbase/lock.h"
#include "msgbase/writer.h"
#include "msgbase_fixture.h"
#include "platform/clock.h"
#include "platform/range_lock.h"
#include "support/caller_gone.h"
#include "support/session_state.h"
#include "testlib/fake_clock.h"
#include "testlib/settings.h"

namespace msgbase::testing {
namespace {

class WriterTest : public MsgBaseTest {
 protected:
  // An empty base whose host-owned bytes hold a pattern the writer must keep.
  void write_empty_base(std::string_view lock = "      ") {
    MsgBaseHeader h;
    for (std::size_t i = 0; i < kBlockSize; ++i) h.bytes[i] = static_cast<std::uint8_t>(0x30 + i % 40);
    h.set_high(0);
    h.set_low(0);
    h.set_active_count(0);
    h.set_field(MsgBaseHeader::kLock, 6, lock);
    write_all(path_, Bytes(h.bytes.begin(), h.bytes.end()));
    write_all(path_ + ".NDX", Bytes{});
  }
  std::string via_line() {
    return std::string(" \xFE Via ") + std::string(support::session_state().program_name.view()) + " 3.4 " +
           std::string(msg_reader().tagline.view());
  }
  static Bytes text_of(std::initializer_list<std::string> lines) {
    Bytes b;
    for (const auto& l : lines) {
      b.insert(b.end(), l.begin(), l.end());
      b.push_back(kLineEnd);
    }
    while (b.size() % kBlockSize) b.push_back(' ');
    return b;
  }
};

TEST_F(WriterTest, EmptyBaseGainsMessageOne) {
  write_empty_base();
  Bytes before = read_all(path_);
  testlib::set_setting("NOTEAR", "ON");
  testlib::set_setting("NOVIA", "on");
  open();
  compose({"A", "B", "C"});
  MsgHeader composed = msg_reader().header;
  EXPECT_EQ(1, save_message(kSaveComment));

  Bytes file = read_all(path_);
  ASSERT_EQ(3 * kBlockSize, file.size());
  Bytes expect_base = before;
  Bytes one = mbf(1);
  for (std::size_t off : {MsgBaseHeader::kHigh, MsgBaseHeader::kLow, MsgBaseHeader::kActiveCount})
    std::copy(one.begin(), one.end(), expect_base.begin() + static_cast<long>(off));
  EXPECT_EQ(expect_base, Bytes(file.begin(), file.begin() + 128));  // lock free again, host bytes kept
  Bytes expect_header(composed.bytes.begin(), composed.bytes.end());
  std::copy(one.begin(), one.end(), expect_header.begin() + MsgHeader::kNumber);
  expect_header[MsgHeader::kBlocks] = 2;
  EXPECT_EQ(expect_header, Bytes(file.begin() + 128, file.begin() + 256));
  Bytes block{'A', 0xE3, 'B', 0xE3, 'C', 0xE3};
  block.resize(128, ' ');
  EXPECT_EQ(block, Bytes(file.begin() + 256, file.end()));
  EXPECT_EQ((Bytes{0, 0, 0, 0x82}), read_all(path_ + ".NDX"));
  EXPECT_NE(std::string::npos, out_.find("Comment Left: "));
}

TEST_F(WriterTest, TearAndViaLines) {
  struct Case {
    const char* notear;
    const char* novia;
    bool tear, via;
  };
  for (Case c : {Case{nullptr, nullptr, true, true}, Case{"ON", nullptr, false, true},
                 Case{nullptr, "ON", false, false}, Case{"OFF", "NO", true, true}}) {
    write_empty_base();
    c.notear ? testlib::set_setting("NOTEAR", c.notear) : testlib::unset_setting("NOTEAR");
    c.novia ? testlib::set_setting("NOVIA", c.novia) : testlib::unset_setting("NOVIA");
    testlib::set_setting("TAGLINE", "Where the comments go");
    reset_msgbase_for_tests();
    allocate_message_buffers();
    open();
    compose({"Hello there"});
    ASSERT_EQ(1, save_message(kSaveComment));
    std::vector<std::string> lines{"Hello there"};
    if (c.tear) lines.push_back("---");
    if (c.via) lines.push_back(via_line());
    Bytes expect;
    for (const auto& l : lines) {
      expect.insert(expect.end(), l.begin(), l.end());
      expect.push_back(kLineEnd);
    }
    while (expect.size() % kBlockSize) expect.push_back(' ');
    Bytes file = read_all(path_);
    EXPECT_EQ(expect, Bytes(file.begin() + 256, file.end())) << (c.notear ? c.notear : "-") << (c.novia ? c.novia : "-");
    close_message_base();
  }
}

TEST_F(WriterTest, OneEmptyLineIsNeverSaved) {
  write_empty_base();
  Bytes before = read_all(path_);
  open();
  compose({""});
  EXPECT_EQ(0, save_message(kSaveComment));
  close_message_base();
  EXPECT_EQ(before, read_all(path_));
  EXPECT_TRUE(read_all(path_ + ".NDX").empty());
  EXPECT_EQ("", out_);
}

TEST_F(WriterTest, MacrosNeutralisedUnlessAllowed) {
  write_empty_base();
  testlib::set_setting("NOVIA", "ON");
  open();
  msg_reader().macros_allowed = false;
  compose({"Hi @USER@ $RED$"});
  ASSERT_EQ(1, save_message(kSaveComment));
  Bytes file = read_all(path_);
  std::string text(file.begin() + 256, file.end());
  EXPECT_EQ(std::string::npos, text.find("@USER@"));
  EXPECT_EQ(std::string::npos, text.find("$RED$"));
  EXPECT_EQ(0u, text.find("Hi "));
}

// A lock left by a crashed node (or any first byte above a blank) costs
// retry-count waits of 2 seconds, then the writer takes it; NUL or blank is free.
TEST_F(WriterTest, LockWaitsThenTakesOver) {
  struct Case {
    std::string lock;
    int retries;
    int waits;
  };
  const Case cases[] = {{"LOCKED", 3, 3}, {"LOCKED", 0, 0}, {std::string("\x7F\x01\xFFzq\x80", 6), 2, 2},
                        {std::string("\0\xFF\xFF\xFF\xFF\xFF", 6), 5, 0}, {"      ", 5, 0}};
  for (const Case& c : cases) {
    write_empty_base(c.lock);
    testlib::set_setting("NOVIA", "ON");
    reset_msgbase_for_tests();
    out_.clear();
    testlib::FakeClock fake;
    platform::set_clock(&fake);
    open();
    msg_reader().net_retries = static_cast<std::uint16_t>(c.retries);
    compose({"A"});
    EXPECT_EQ(1, save_message(kSaveComment));
    platform::set_clock(nullptr);
    std::size_t shown = 0;
    for (std::size_t p = out_.find("Network Delay - Message File Busy"); p != std::string::npos;
         p = out_.find("Network Delay - Message File Busy", p + 1))
      ++shown;
    EXPECT_EQ(static_cast<std::size_t>(c.waits), shown) << c.retries;
    EXPECT_GE(fake.idled_ms(), c.waits * 2000) << c.retries;
    EXPECT_LT(fake.idled_ms(), c.waits * 2000 + 200) << c.retries;
    Bytes file = read_all(path_);
    EXPECT_EQ("      ", std::string(file.begin() + 16, file.begin() + 22));
    close_message_base();
  }
}

// The caller's hang-up as the lock waits see it: gone once the fake clock
// has idled past `gone_after_ms` (-1: never).
std::int64_t g_gone_after_ms = -1;
testlib::FakeClock* g_gone_clock = nullptr;
bool gone_by_the_clock() { return g_gone_after_ms >= 0 && g_gone_clock->idled_ms() >= g_gone_after_ms; }

// A hang-up ends the waits for a held base within a moment (a few quick
// re-tests, in case the holder was only saving), and a caller who has gone
// never takes the base over: the save fails as "busy at hang-up" with the
// base untouched.  A free base, or a retry count of 0, is had at once.
TEST_F(WriterTest, HangUpEndsTheLockWaits) {
  struct Case {
    const char* lock;
    int retries;
    std::int64_t gone_after_ms;
    int shown;               // "Network Delay" lines
    std::int64_t max_idled;  // at most this long in all
    bool saved;
  };
  const Case cases[] = {
      {"LOCKED", 20, 0, 0, 400, false},        // gone before the save
      {"LOCKED", 20, 4500, 3, 4500 + 400, false},  // gone in the third wait
      {"      ", 20, 0, 0, 0, true},           // free: saved
      {"LOCKED", 0, 0, 0, 0, true},            // no waits configured: taken at once
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.lock) + " gone after " + std::to_string(c.gone_after_ms));
    write_empty_base(c.lock);
    const Bytes before = read_all(path_);
    setenv("NOVIA", "ON", 1);
    reset_msgbase_for_tests();
    out_.clear();
    testlib::FakeClock fake;
    platform::set_clock(&fake);
    g_gone_clock = &fake;
    g_gone_after_ms = c.gone_after_ms;
    support::set_caller_gone_query(gone_by_the_clock);
    open();
    msg_reader().net_retries = static_cast<std::uint16_t>(c.retries);
    compose({"A"});
    const std::int32_t got = save_message(kSaveComment);
    support::set_caller_gone_query(nullptr);
    platform::set_clock(nullptr);
    close_message_base();
    std::size_t shown = 0;
    for (std::size_t p = out_.find("Network Delay"); p != std::string::npos; p = out_.find("Network Delay", p + 1))
      ++shown;
    EXPECT_EQ(static_cast<std::size_t>(c.shown), shown);
    EXPECT_LE(fake.idled_ms(), c.max_idled);
    if (c.saved) {
      EXPECT_EQ(1, got);
    } else {
      EXPECT_EQ(kSaveFailed, got);
      EXPECT_NE(std::string::npos, out_.find("Message base busy at hang-up - message not saved")) << out_;
      EXPECT_TRUE(read_all(path_) == before);
      EXPECT_TRUE(read_all(path_ + ".NDX").empty());
    }
  }
}

// Another of our nodes holding the lock field's bytes (it is saving, or
// hangs in a save on a stalled network volume) is waited for without
// blocking, so a hang-up ends that wait too; once it lets go, the save goes in.
TEST_F(WriterTest, HangUpEndsTheWaitForAnotherNodesSave) {
  write_empty_base();
  setenv("NOVIA", "ON", 1);
  int ready[2];
  ASSERT_EQ(0, pipe(ready));
  pid_t holder = fork();
  if (holder == 0) {
    int fd = ::open(path_.c_str(), O_RDWR);
    platform::lock_range(fd, kLockOffset, kLockLength);
    (void)!write(ready[1], "x", 1);
    pause();
    _exit(0);
  }
  char b;
  ASSERT_EQ(1, read(ready[0], &b, 1));
  testlib::FakeClock fake;
  platform::set_clock(&fake);
  g_gone_clock = &fake;
  g_gone_after_ms = 1000;
  support::set_caller_gone_query(gone_by_the_clock);
  reset_msgbase_for_tests();
  open();
  compose({"A"});
  EXPECT_EQ(kSaveFailed, save_message(kSaveComment));
  EXPECT_LE(fake.idled_ms(), 1000 + 400);
  close_message_base();
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  reset_msgbase_for_tests();
  open();
  compose({"A"});
  EXPECT_EQ(1, save_message(kSaveComment));
  support::set_caller_gone_query(nullptr);
  platform::set_clock(nullptr);
  ::close(ready[0]);
  ::close(ready[1]);
}

TEST_F(WriterTest, AppendingNeverHidesAnExistingMessage) {
  std::vector<HandMsg> msgs;
  for (int n = 1; n <= 3; ++n) {
    HandMsg m;
    m.number = n;
    m.lines = {"message " + std::to_string(n)};
    msgs.push_back(m);
  }
  write_base(path_, 1, 1, msgs);  // a header whose high number fell behind
  Bytes before = read_all(path_);
  testlib::set_setting("NOVIA", "ON");
  open();
  compose({"new"});
  EXPECT_EQ(4, save_message(kSaveComment));
  Bytes after = read_all(path_);
  EXPECT_TRUE(std::equal(before.begin() + 128, before.end(), after.begin() + 128));
  MsgReader& r = msg_reader();
  read_base_header();
  for (int n = 1; n <= 4; ++n) {
    r.current = n;
    r.direction = '+';
    ASSERT_TRUE(find_readable()) << n;
    EXPECT_EQ(n, r.header.number());
  }
  EXPECT_EQ("new", msg_lines().line[1].view());

  // High below low: the number still lands past every index entry.
  set_base_numbers(path_, 0, 2);
  compose({"newer"});
  EXPECT_EQ(6, save_message(kSaveComment));  // index holds 4 entries from low 2
}

// A base that cannot take the message (no record number or index position
// left for it, or a number that would leave the positive 32-bit range)
// refuses it and stays as it was; one short of full still takes it.
TEST_F(WriterTest, BaseThatCannotTakeTheMessageRefusesIt) {
  struct Case {
    const char* what;
    std::int32_t high, low;
    std::uint32_t entries, records;
    std::int32_t saved;  // 0: refused
  };
  const Case cases[] = {
      {"message file full", 3, 1, 3, 65535, 0},
      {"one record short of full", 3, 1, 3, 65534, 4},
      {"index full", 65536, 1, 65536, 4, 0},
      {"index one entry short of full", 65535, 1, 65535, 4, 65536},
      {"low near the top", 0, kTopNumber, 1000, 4, 0},  // the first free number wraps
      {"at the top", 0, kTopNumber, 0, 4, kTopNumber},
      {"low near the bottom", 0, -kTopNumber, 5, 4, 0},
      {"high below zero", -5, 0, 0, 1, 0},
  };
  namespace fs = std::filesystem;
  for (const Case& c : cases) {
    write_empty_base();
    set_base_numbers(path_, c.high, c.low);
    fs::resize_file(path_, std::uintmax_t{c.records} * kBlockSize);
    fs::resize_file(path_ + ".NDX", std::uintmax_t{c.entries} * 4);
    Bytes header = read_all(path_);
    header.resize(kBlockSize);
    testlib::set_setting("NOVIA", "ON");
    reset_msgbase_for_tests();
    out_.clear();
    open();
    compose({"x"});
    EXPECT_EQ(c.saved ? c.saved : kSaveFailed, save_message(kSaveComment)) << c.what;
    close_message_base();
    Bytes after = read_all(path_);
    after.resize(kBlockSize);
    if (c.saved == 0) {
      EXPECT_NE(std::string::npos, out_.find("Message base full - message not saved")) << c.what;
      EXPECT_EQ(std::string::npos, out_.find("Comment Left")) << c.what;
      EXPECT_EQ(header, after) << c.what;  // the lock field free, the numbers as they were
      EXPECT_EQ(std::uintmax_t{c.records} * kBlockSize, fs::file_size(path_)) << c.what;
      EXPECT_EQ(std::uintmax_t{c.entries} * 4, fs::file_size(path_ + ".NDX")) << c.what;
    } else {
      MsgBaseHeader h;
      std::copy(after.begin(), after.end(), h.bytes.begin());
      EXPECT_EQ(c.saved, h.high()) << c.what;
      EXPECT_FALSE(h.locked()) << c.what;
      EXPECT_EQ(std::uintmax_t{c.records + 2} * kBlockSize, fs::file_size(path_)) << c.what;
    }
  }
}

TEST_F(WriterTest, PartialLastRecordAndMissingHeader) {
  for (std::size_t size : {0u, 129u}) {
    Bytes start(size, 0);
    write_all(path_, start);
    write_all(path_ + ".NDX", Bytes{});
    reset_msgbase_for_tests();
    testlib::set_setting("NOVIA", "ON");
    open();
    compose({"x"});
    ASSERT_EQ(1, save_message(kSaveComment)) << size;
    Bytes file = read_all(path_);
    ASSERT_EQ(3 * kBlockSize, file.size()) << size;
    EXPECT_EQ((Bytes{0, 0, 0, 0x82}), read_all(path_ + ".NDX"));
    close_message_base();
  }
}

TEST_F(WriterTest, EchoFlagMarker) {
  char cwd[4096];
  ASSERT_NE(nullptr, getcwd(cwd, sizeof cwd));
  ASSERT_EQ(0, chdir(dir_.c_str()));
  for (bool echo : {false, true}) {
    write_empty_base();
    unlink((dir_ + "/ECHOFLAG").c_str());
    testlib::set_setting("ECHOFLAG", "ON");
    reset_msgbase_for_tests();
    open();
    compose({"x"});
    msg_reader().header.set_u8(MsgHeader::kEcho, echo ? 'E' : ' ');
    save_message(kSaveComment);
    EXPECT_EQ(echo, access((dir_ + "/ECHOFLAG").c_str(), F_OK) == 0);
    close_message_base();
  }
  ASSERT_EQ(0, chdir(cwd));
}

}  // namespace
}  // namespace msgbase::testing
