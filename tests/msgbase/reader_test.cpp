// Reading: locating through the index, killed runs both ways, addressing,
// messages appended by another node, and damaged bases.
#include <gtest/gtest.h>

#include <limits>

#include "msgbase/reader.h"
#include "msgbase_fixture.h"

namespace msgbase::testing {
namespace {

class ReaderTest : public MsgBaseTest {};

std::vector<HandMsg> numbered(int from, int to) {
  std::vector<HandMsg> v;
  for (int n = from; n <= to; ++n) {
    HandMsg m;
    m.number = n;
    m.lines = {"message " + std::to_string(n)};
    v.push_back(m);
  }
  return v;
}

TEST_F(ReaderTest, SearchSkipsKilledRunsBothWays) {
  auto msgs = numbered(1, 10);
  for (int n : {3, 4, 5}) msgs[n - 1].killed_index = true;  // killed in the index
  for (int n : {6, 7}) msgs[n - 1].killed_flag = true;      // killed in the header
  write_base(path_, 10, 1, msgs);
  open();
  MsgReader& r = msg_reader();
  struct Case {
    std::int32_t start;
    char direction;
    std::int32_t found;
  };
  for (Case c : {Case{3, '+', 8}, Case{7, '-', 2}, Case{0, '+', 1}, Case{99, '-', 10}}) {
    r.current = c.start;
    r.direction = c.direction;
    ASSERT_TRUE(find_readable()) << c.start << c.direction;
    EXPECT_EQ(c.found, r.current);
    EXPECT_EQ(c.found, r.header.number());
    ASSERT_EQ(1, msg_line_count());
    EXPECT_EQ("message " + std::to_string(c.found), msg_lines().line[1].view());
  }
  // Past either end: nothing, and the number is left at the edge.
  r.current = 11;
  r.direction = '+';
  EXPECT_FALSE(find_readable());
  EXPECT_EQ(10, r.current);
  r.current = 0;
  r.direction = '-';
  EXPECT_EQ(kNoRecord, locate_message());
  EXPECT_EQ(1, r.current);
}

TEST_F(ReaderTest, ReceiverOnlyMessagesAndSecurityRanges) {
  std::vector<HandMsg> msgs = numbered(1, 6);
  msgs[0].to = "@10-20";
  msgs[1].to = "@50";
  msgs[2].to = "@-20";
  msgs[3].to = "SOMEBODY ELSE", msgs[3].status = '*';
  msgs[4].to = "SYSOP", msgs[4].status = '*';
  msgs[5].from = "JOHN DOE", msgs[5].to = "X", msgs[5].status = '*';
  write_base(path_, 6, 1, msgs);
  open("JOHN DOE", 15);
  MsgReader& r = msg_reader();
  struct Case {
    std::int32_t number;
    int security;
    std::uint16_t record;
    bool to_you, visible;
  };
  const Case cases[] = {
      {1, 15, 5, true, true},  {1, 21, 5, false, true}, {2, 50, 5, true, true},
      {2, 49, 5, false, true}, {3, 0, 5, true, true},   {3, 21, 5, false, true},
      {4, 15, 5, false, false}, {4, 100, 5, false, true},  // a sysop sees everything
      {5, 15, 1, true, true},  {5, 15, 5, false, false}, {6, 15, 5, false, true},
  };
  for (const Case& c : cases) {
    r.caller_security = c.security;
    r.caller_record = c.record;
    r.current = c.number;
    ASSERT_NE(kNoRecord, load_header()) << c.number;
    EXPECT_EQ(c.to_you, r.to_you) << c.number << " at " << c.security;
    EXPECT_EQ(c.visible, message_visible()) << c.number << " at " << c.security;
    if (c.to_you && c.number <= 3) {
      EXPECT_EQ(pad25("JOHN DOE"), r.display_to.view());
    }
  }
}

TEST_F(ReaderTest, NoticesAnotherNodesAppend) {
  write_base(path_, 3, 1, numbered(1, 3));
  open();
  MsgReader& r = msg_reader();
  EXPECT_EQ(3, r.high);
  write_base(path_, 4, 1, numbered(1, 4));  // another node appended message 4
  r.current = 4;
  r.direction = '+';
  ASSERT_TRUE(find_readable());
  EXPECT_EQ(4, r.header.number());
  EXPECT_EQ(4, r.high);
  EXPECT_NE(std::string::npos, out_.find("New messages left by alternate node."));
  EXPECT_EQ(out_.find("New messages"), out_.rfind("New messages"));  // once
}

TEST_F(ReaderTest, IndexOutOfStepIsReportedAndPassed) {
  auto msgs = numbered(1, 4);
  write_base(path_, 4, 1, msgs);
  // Entry 2 points at message 3's header; entry 3 at a text block; entry 4
  // past the end of the file.
  Bytes ndx = read_all(path_ + ".NDX");
  Bytes e3(ndx.begin() + 8, ndx.begin() + 12);
  std::copy(e3.begin(), e3.end(), ndx.begin() + 4);
  Bytes text_block = mbf(mbf4_get(e3.data()) + 1);
  std::copy(text_block.begin(), text_block.end(), ndx.begin() + 8);
  Bytes past = mbf(5000);
  std::copy(past.begin(), past.end(), ndx.begin() + 12);
  write_all(path_ + ".NDX", ndx);
  open();
  MsgReader& r = msg_reader();
  r.current = 2;
  r.direction = '+';
  EXPECT_FALSE(find_readable());
  EXPECT_NE(std::string::npos, out_.find("Repack needed - Invalid Index: expected=2 found=3"));
  EXPECT_NE(std::string::npos, out_.find("expected=4 found=0"));
  r.current = 4;
  r.direction = '-';
  ASSERT_TRUE(find_readable());
  EXPECT_EQ(1, r.current);
}

TEST_F(ReaderTest, DamagedBasesNeverHang) {
  // High below low, an index longer than the file, odd block counts.
  auto msgs = numbered(1, 4);
  msgs[0].block_count = 0;
  msgs[1].block_count = 1;
  msgs[2].block_count = 255;
  msgs[3].block_count = 179;  // 178 blocks asked for, the file ends first
  write_base(path_, 4, 1, msgs);
  Bytes ndx = read_all(path_ + ".NDX");
  for (int i = 0; i < 100; ++i) {
    Bytes e = mbf(60000 + i);
    ndx.insert(ndx.end(), e.begin(), e.end());
  }
  write_all(path_ + ".NDX", ndx);
  open();
  MsgReader& r = msg_reader();
  for (int n = 1; n <= 4; ++n) {
    r.current = n;
    r.direction = '+';
    ASSERT_TRUE(find_readable()) << n;
    EXPECT_EQ(n, r.current);
    EXPECT_GE(msg_line_count(), 1);
    EXPECT_EQ("message " + std::to_string(n), msg_lines().line[1].view());
  }
  r.high = 104;  // the index reaches that far; the file does not
  r.current = 5;
  EXPECT_FALSE(find_readable());

  set_base_numbers(path_, 2, 50);
  read_base_header();
  r.current = 1;
  r.direction = '+';
  EXPECT_FALSE(find_readable());
  r.direction = '-';
  EXPECT_FALSE(find_readable());
}

// Numbers far past the end of the index (a high number near the top of the
// range, a low number near the bottom): the search reads the messages that
// exist and stops where it would have stopped stepping one number at a time,
// without the two thousand million steps in between.
TEST_F(ReaderTest, NumbersFarPastTheIndex) {
  struct Case {
    std::int32_t high, low;
    char direction;
    std::int32_t start;
    std::vector<std::int32_t> found;
    std::int32_t stop;
    int repacks;  // index entries whose header is of another number
  };
  const std::int32_t kBottom = -kTopNumber;
  const Case cases[] = {
      {std::numeric_limits<std::int32_t>::max(), 1, '+', 1, {1, 2, 3}, kTopNumber, 0},
      {kTopNumber, 1, '-', kTopNumber, {3, 2, 1}, 1, 0},
      {kTopNumber, 1, '+', 4, {}, kTopNumber, 0},
      {3, kBottom, '+', 1, {}, 3, 0},
      {kTopNumber, kBottom, '+', kBottom, {}, kTopNumber, 3},
      {kTopNumber, kBottom, '-', kTopNumber, {}, kBottom, 3},
  };
  for (const Case& c : cases) {
    write_base(path_, 3, 1, numbered(1, 3));
    set_base_numbers(path_, c.high, c.low);
    reset_msgbase_for_tests();
    out_.clear();
    open();
    MsgReader& r = msg_reader();
    r.current = c.start;
    r.direction = c.direction;
    std::vector<std::int32_t> found;
    while (found.size() < 5 && find_readable()) {
      found.push_back(r.current);
      step_message();
    }
    EXPECT_EQ(c.found, found) << c.high << " " << c.low << c.direction;
    EXPECT_EQ(c.stop, r.current) << c.high << " " << c.low << c.direction;
    int repacks = 0;
    for (std::size_t p = out_.find("Repack needed"); p != std::string::npos; p = out_.find("Repack needed", p + 1))
      ++repacks;
    EXPECT_EQ(c.repacks, repacks) << c.high << " " << c.low << c.direction;
    EXPECT_EQ(std::string::npos, out_.find("New messages")) << c.high << " " << c.low << c.direction;
    close_message_base();
  }
}

TEST_F(ReaderTest, TinyFiles) {
  for (std::size_t size : {0u, 1u, 127u, 129u}) {
    write_all(path_, Bytes(size, 0x41));
    write_all(path_ + ".NDX", Bytes{});
    reset_msgbase_for_tests();
    open();
    MsgReader& r = msg_reader();
    r.current = 1;
    EXPECT_FALSE(find_readable()) << size;
    close_message_base();
  }
}

TEST_F(ReaderTest, RewriteHeaderWritesOnlyTheLoadedRecord) {
  write_base(path_, 2, 1, numbered(1, 2));
  Bytes before = read_all(path_);
  open();
  MsgReader& r = msg_reader();
  rewrite_header();  // nothing loaded: nothing written
  EXPECT_EQ(before, read_all(path_));
  r.current = 2;
  ASSERT_NE(kNoRecord, load_header());
  r.header.set_u8(MsgHeader::kStatus, '-');
  rewrite_header();
  Bytes after = read_all(path_);
  before[r.header_record * kBlockSize] = '-';
  EXPECT_EQ(before, after);
}

}  // namespace
}  // namespace msgbase::testing
