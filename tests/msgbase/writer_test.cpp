// Appending: the bytes of a saved message, tear and via lines, the empty
// message, the lock waits and take-over, and bases whose header lies.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <optional>

#include "hostfiles/system_config.h"
#include "msgbase/lock.h"
#include "msgbase/writer.h"
#include "msgbase_fixture.h"
#include "platform/clock.h"
#include "support/caller_gone.h"
#include "support/session_state.h"
#include "testlib/base_check.h"
#include "testlib/child_run.h"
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
  // One save of "x" without a via line by a fresh reader; the base closed after.
  std::int32_t save_x() {
    testlib::set_setting("NOVIA", "ON");
    reset_msgbase_for_tests();
    out_.clear();
    open();
    compose({"x"});
    const std::int32_t got = save();
    close_message_base();
    return got;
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
  MsgHeader composed = draft_.header;
  EXPECT_EQ(1, save());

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
  // Built at its full size: g++ 12 at -O3 takes a resize of a short list
  // for a copy out of bounds (-Warray-bounds).
  const Bytes text{'A', 0xE3, 'B', 0xE3, 'C', 0xE3};
  Bytes block(128, ' ');
  std::copy(text.begin(), text.end(), block.begin());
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
    ASSERT_EQ(1, save());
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
  EXPECT_EQ(0, save());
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
  ASSERT_EQ(1, save());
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
  const std::string log = path_ + ".CALLER";
  for (const Case& c : cases) {
    write_empty_base(c.lock);
    write_all(log, {});
    hostfiles::system_config().callers_log = log;
    testlib::set_setting("NOVIA", "ON");
    reset_msgbase_for_tests();
    out_.clear();
    testlib::FakeClock fake;
    platform::set_clock(&fake);
    open();
    msg_reader().net_retries = static_cast<std::uint16_t>(c.retries);
    compose({"A"});
    EXPECT_EQ(1, save());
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
    // A held lock taken over is logged once for the sysop; a free one not at all.
    const Bytes bytes = read_all(log);
    const std::string logged(bytes.begin(), bytes.end());
    const std::string line = std::string("      Stale message base lock taken over").append(22, ' ') + "\r\n";
    const bool held = static_cast<std::uint8_t>(c.lock[0]) > 0x20;
    EXPECT_EQ(held ? 0u : std::string::npos, logged.find(held ? line : "Stale")) << c.retries << logged;
    EXPECT_EQ(std::string::npos, logged.find("Stale", 7)) << logged;  // once
  }
  hostfiles::system_config().callers_log.clear();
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
    testlib::set_setting("NOVIA", "ON");
    reset_msgbase_for_tests();
    out_.clear();
    testlib::FakeClock fake;
    platform::set_clock(&fake);
    g_gone_clock = &fake;
    g_gone_after_ms = c.gone_after_ms;
    fake.wake_at_idled_ms = c.gone_after_ms;  // the hang-up wakes the wait
    support::set_caller_gone_query(gone_by_the_clock);
    open();
    msg_reader().net_retries = static_cast<std::uint16_t>(c.retries);
    compose({"A"});
    const std::int32_t got = save();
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
// hangs in a save on a stalled network volume, or is on a machine cut off
// from it) is waited for without blocking, the caller told "Network Delay"
// every 2 seconds of it, so a hang-up ends that wait too; once it lets go, the
// save goes in.
TEST_F(WriterTest, HangUpEndsTheWaitForAnotherNodesSave) {
  write_empty_base();
  testlib::set_setting("NOVIA", "ON");
  std::optional<testlib::LockHolder> holder;
  holder.emplace(path_, kLockOffset, kLockLength);
  testlib::FakeClock fake;
  platform::set_clock(&fake);
  g_gone_clock = &fake;
  g_gone_after_ms = 5000;
  support::set_caller_gone_query(gone_by_the_clock);
  reset_msgbase_for_tests();
  open();
  compose({"A"});
  EXPECT_EQ(kSaveFailed, save());
  EXPECT_LE(fake.idled_ms(), 5000 + 400);
  std::size_t told = 0;
  for (std::size_t p = out_.find("Network Delay"); p != std::string::npos; p = out_.find("Network Delay", p + 1)) ++told;
  EXPECT_EQ(2u, told) << out_;  // at 2 and 4 seconds
  close_message_base();
  holder.reset();
  reset_msgbase_for_tests();
  open();
  compose({"A"});
  EXPECT_EQ(1, save());
  support::set_caller_gone_query(nullptr);
  platform::set_clock(nullptr);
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
  EXPECT_EQ(4, save());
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
  EXPECT_EQ(4, r.base.active_count());  // the messages past the high number were counted already
}

// A base that cannot take the message (no record number or index position
// left for it) refuses it and stays as it was; one short of full still
// takes it.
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
  };
  namespace fs = std::filesystem;
  for (const Case& c : cases) {
    write_empty_base();
    set_base_numbers(path_, c.high, c.low);
    fs::resize_file(path_, std::uintmax_t{c.records} * kBlockSize);
    fs::resize_file(path_ + ".NDX", std::uintmax_t{c.entries} * 4);
    Bytes header = read_all(path_);
    header.resize(kBlockSize);
    EXPECT_EQ(c.saved ? c.saved : kSaveFailed, save_x()) << c.what;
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

// The base header's numbers as four bytes each, as a damaged or foreign base
// may hold them.  Numbers the format cannot hold exactly, or that say no base
// at all, are refused with the base untouched; the new number is the one
// stored, reported and found.
TEST_F(WriterTest, NumbersOutsideTheFormatAreRefused) {
  const Bytes k2p31{0, 0, 0, 0xA0};   // 2^31: reads as 0 as a 32-bit number
  const Bytes k3half{0, 0, 0x60, 0x82};  // 3.5
  struct Case {
    const char* what;
    std::int32_t first;  // the three messages' first number
    Bytes high, low;
    std::int32_t saved;  // 0: refused
  };
  const std::int32_t top = kMaxMessageNumber;
  const Case cases[] = {
      {"high one short of 2^24", top - 3, mbf(top - 1), mbf(top - 3), top},
      {"high at 2^24", top - 2, mbf(top), mbf(top - 2), 0},
      {"high 2^31", 1, k2p31, mbf(1), 0},
      {"high not a whole number", 1, k3half, mbf(1), 0},
      {"high negative", 1, mbf(-5), mbf(1), 0},
      {"low negative", 1, mbf(3), mbf(-1), 0},
      {"low above 2^24", 1, mbf(3), mbf(top + 2), 0},
      {"low two above high", 1, mbf(3), mbf(5), 0},
      {"low 2^31", 1, mbf(3), k2p31, 0},
  };
  for (const Case& c : cases) {
    std::vector<HandMsg> msgs(3);
    for (int i = 0; i < 3; ++i) msgs[i].number = c.first + i;
    write_base(path_, c.first + 2, c.first, msgs);
    Bytes file = read_all(path_);
    std::copy(c.high.begin(), c.high.end(), file.begin() + MsgBaseHeader::kHigh);
    std::copy(c.low.begin(), c.low.end(), file.begin() + MsgBaseHeader::kLow);
    write_all(path_, file);
    const Bytes ndx = read_all(path_ + ".NDX");
    const std::int32_t got = save_x();
    if (c.saved == 0) {
      EXPECT_EQ(kSaveFailed, got) << c.what;
      EXPECT_NE(std::string::npos, out_.find("Message base needs renumbering - message not saved")) << c.what;
      EXPECT_EQ(std::string::npos, out_.find("Comment Left")) << c.what;
      EXPECT_EQ(file, read_all(path_)) << c.what;
      EXPECT_EQ(ndx, read_all(path_ + ".NDX")) << c.what;
      continue;
    }
    ASSERT_EQ(c.saved, got) << c.what;
    EXPECT_NE(std::string::npos, out_.find("# 16,777,216")) << out_;  // the only number saved here
    EXPECT_EQ("", testlib::check_message_base(path_)) << c.what;
    reset_msgbase_for_tests();
    open();
    msg_reader().current = c.saved;
    ASSERT_NE(kNoRecord, load_header()) << c.what;
    EXPECT_EQ(c.saved, msg_reader().header.number()) << c.what;
    close_message_base();
  }
}

// An emptied base (low one above high) takes the next number at the first
// index position.
TEST_F(WriterTest, EmptiedBaseStartsItsIndexAgain) {
  write_base(path_, 7, 8, {});
  testlib::set_setting("NOVIA", "ON");
  open();
  compose({"x"});
  ASSERT_EQ(8, save());
  close_message_base();
  EXPECT_EQ((Bytes{0, 0, 0, 0x82}), read_all(path_ + ".NDX"));
  EXPECT_EQ("", testlib::check_message_base(path_));
}

// Index entries the writer relies on are checked first: one that points past
// the end of the file, at the base header, or at a record that is not the
// header of its number is damage, reported once.  When the message of that
// number lies whole past the indexed ones the entry is pointed at it again;
// otherwise it is blanked and leaves the active count.  The message goes at
// the end of the file, which grows by the message's own blocks only.
TEST_F(WriterTest, DamagedIndexEntriesAreRepairedOrBlanked) {
  // Messages 1 to 3 at records 1, 3 and 5, two records each.
  struct Case {
    const char* what;
    std::vector<std::pair<int, std::int32_t>> entries;  // index position, entry value
    std::size_t keep;                                     // bytes of MSGS kept (0: all)
    std::vector<int> blanked;                             // positions found damaged and blanked
    std::vector<int> repaired;                            // positions pointed at their header again
    std::int32_t record;                                  // the new header's record
    bool sound;                                           // the base passes the check afterwards
  };
  const Case cases[] = {
      {"last entry names block 60000", {{2, 60000}}, 0, {}, {2}, 7, true},
      {"last entry near the top", {{2, 65530}}, 0, {}, {2}, 7, true},
      {"last entry names a text block", {{2, 3}}, 0, {}, {2}, 7, true},
      {"last entry names another message", {{2, 2}}, 0, {}, {2}, 7, true},
      {"killed entry names another message", {{2, -4}}, 0, {}, {2}, 7, true},
      // Message 2 lies among the indexed messages, where the save does not look.
      {"entry names the base header", {{1, 1}}, 0, {1}, {}, 7, false},
      {"both messages past the last sound entry found", {{1, 1}, {2, 60000}}, 0, {}, {1, 2}, 7, true},
      {"one entry repaired, one blanked", {{0, 1}, {2, 60000}}, 0, {0}, {2}, 7, false},
      {"entry at the new number names another message", {{3, 4}}, 0, {3}, {}, 7, true},
      {"file cut: headers 2 and 3 lost", {}, 3 * kBlockSize + 60, {1, 2}, {}, 3, true},
      {"file cut in the text of 3", {}, 6 * kBlockSize + 9, {2}, {}, 6, false},
  };
  for (const Case& c : cases) {
    std::vector<HandMsg> msgs(3);
    for (int i = 0; i < 3; ++i) msgs[i].number = i + 1;
    write_base(path_, 3, 1, msgs);
    Bytes ndx = read_all(path_ + ".NDX");
    for (auto [pos, value] : c.entries) {
      if (ndx.size() < 4u * pos + 4) ndx.resize(4u * pos + 4, 0);
      Bytes e = mbf(value);
      std::copy(e.begin(), e.end(), ndx.begin() + 4 * pos);
    }
    write_all(path_ + ".NDX", ndx);
    if (c.keep) std::filesystem::resize_file(path_, c.keep);
    testlib::set_setting("NOVIA", "ON");
    reset_msgbase_for_tests();
    out_.clear();
    open();
    compose({"after the damage"});
    ASSERT_EQ(4, save()) << c.what;
    const Bytes after_ndx = read_all(path_ + ".NDX");
    EXPECT_EQ(std::uintmax_t(c.record + 2) * kBlockSize, std::filesystem::file_size(path_)) << c.what;
    EXPECT_EQ(c.record + 1, mbf4_get(after_ndx.data() + 12)) << c.what;
    for (int pos : c.blanked) {
      if (pos == 3) continue;  // the new message's own
      EXPECT_EQ(0, mbf4_get(after_ndx.data() + 4 * pos)) << c.what << " " << pos;
    }
    for (int pos : c.repaired) {
      EXPECT_EQ(2 * pos + 2, mbf4_get(after_ndx.data() + 4 * pos)) << c.what << " " << pos;
    }
    auto count = [](std::size_t n, const char* done) {
      return std::to_string(n) + (n == 1 ? " entry " : " entries ") + done;
    };
    std::string report = "Damaged index: ";
    if (!c.repaired.empty()) report += count(c.repaired.size(), "repaired");
    if (!c.repaired.empty() && !c.blanked.empty()) report += ", " + std::to_string(c.blanked.size()) + " cleared";
    if (c.repaired.empty()) report += count(c.blanked.size(), "cleared");
    const int first = std::min(c.blanked.empty() ? 99 : c.blanked.front(), c.repaired.empty() ? 99 : c.repaired.front());
    report += ", from #" + std::to_string(first + 1);
    EXPECT_NE(std::string::npos, out_.find(report)) << c.what << "\n" << out_;
    EXPECT_EQ(out_.find("Damaged index"), out_.rfind("Damaged index")) << c.what;
    EXPECT_EQ(std::string::npos, out_.find("message not saved")) << c.what;
    msg_reader().current = 4;
    ASSERT_TRUE(find_readable()) << c.what;
    EXPECT_EQ("after the damage", msg_lines().line[1].view()) << c.what;
    for (int pos : c.repaired) {
      msg_reader().current = pos + 1;
      ASSERT_TRUE(find_readable()) << c.what;
      EXPECT_EQ(pos + 1, msg_reader().current) << c.what;
      EXPECT_EQ("hello", msg_lines().line[1].view()) << c.what;
    }
    // Mended once: the next save finds nothing to say.
    out_.clear();
    compose({"again"});
    EXPECT_EQ(5, save()) << c.what;
    EXPECT_EQ(std::string::npos, out_.find("Damaged index")) << c.what;
    close_message_base();
    if (c.sound) {
      EXPECT_EQ("", testlib::check_message_base(path_)) << c.what;
    }
  }
}

// The last message of a base with a killed one, its index entry damaged
// while its header and text are whole at the end of the file: the save finds
// it there, and the base is sound afterwards with every message listed.
TEST_F(WriterTest, LastMessageOfADamagedEntryIsKept) {
  for (std::int32_t value : {60000, 65530, 3}) {
    std::vector<HandMsg> msgs(6);
    for (int i = 0; i < 6; ++i) msgs[i].number = i + 1;
    msgs[2].killed_flag = msgs[2].killed_index = true;
    write_base(path_, 6, 1, msgs);
    Bytes file = read_all(path_);
    MsgBaseHeader base;
    std::copy(file.begin(), file.begin() + kBlockSize, base.bytes.begin());
    base.set_active_count(5);
    std::copy(base.bytes.begin(), base.bytes.end(), file.begin());
    write_all(path_, file);
    ASSERT_EQ("", testlib::check_message_base(path_)) << "the base before the damage";
    Bytes ndx = read_all(path_ + ".NDX");
    const std::int32_t intact = mbf4_get(ndx.data() + 20);
    mbf4_put(ndx.data() + 20, value);
    write_all(path_ + ".NDX", ndx);
    ASSERT_EQ(7, save_x()) << value << "\n" << out_;
    EXPECT_NE(std::string::npos, out_.find("Damaged index: 1 entry repaired, from #6")) << value << "\n" << out_;
    EXPECT_EQ(intact, mbf4_get(read_all(path_ + ".NDX").data() + 20)) << value;
    EXPECT_EQ(file.size() + 2 * kBlockSize, std::filesystem::file_size(path_)) << value;
    EXPECT_EQ("", testlib::check_message_base(path_)) << value;
    ASSERT_EQ(8, save_x()) << value;
    EXPECT_EQ("", testlib::check_message_base(path_)) << value;
    open();
    msg_reader().direction = '+';
    std::vector<std::int32_t> listed;
    for (msg_reader().current = 1; find_readable(); msg_reader().current = msg_reader().current + 1)
      listed.push_back(msg_reader().current);
    EXPECT_EQ((std::vector<std::int32_t>{1, 2, 4, 5, 6, 7, 8}), listed) << value;
    close_message_base();
  }
}

// A random index over a sound file: whatever it names, the save goes at the
// end of the file, is not refused as full, and every entry left names the
// header of its number.
TEST_F(WriterTest, RandomIndexNeverBlocksOrGrowsTheBase) {
  std::uint32_t seed = 12345;
  for (int round = 0; round < 20; ++round) {
    std::vector<HandMsg> msgs(3);
    for (int i = 0; i < 3; ++i) msgs[i].number = i + 1;
    write_base(path_, 3, 1, msgs);
    Bytes ndx(4 * 64);
    for (auto& b : ndx) b = static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 16);
    write_all(path_ + ".NDX", ndx);
    const std::uintmax_t size = std::filesystem::file_size(path_);
    const std::int32_t got = save_x();
    ASSERT_GE(got, 4) << round << "\n" << out_;
    EXPECT_EQ(size + 2 * kBlockSize, std::filesystem::file_size(path_)) << round;
    const Bytes file = read_all(path_), after = read_all(path_ + ".NDX");
    for (std::size_t pos = 0; pos + 4 <= after.size(); pos += 4) {
      const std::int32_t e = mbf4_get(after.data() + pos);
      if (e == 0) continue;
      const std::size_t at = static_cast<std::size_t>(std::abs(e) - 1) * kBlockSize;
      ASSERT_LT(at, file.size()) << round << " " << pos / 4;
      EXPECT_EQ(static_cast<std::int32_t>(1 + pos / 4), mbf4_get(file.data() + at + MsgHeader::kNumber))
          << round << " " << pos / 4;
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
    ASSERT_EQ(1, save()) << size;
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
    draft_.header.set_u8(MsgHeader::kEcho, echo ? 'E' : ' ');
    save();
    EXPECT_EQ(echo, access((dir_ + "/ECHOFLAG").c_str(), F_OK) == 0);
    close_message_base();
  }
  ASSERT_EQ(0, chdir(cwd));
}

}  // namespace
}  // namespace msgbase::testing
