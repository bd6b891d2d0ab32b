// Several processes saving into one base at the same moment: every number
// once, every index entry at its own header, the counts right.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include "msgbase/writer.h"
#include "platform/clock.h"
#include "msgbase_fixture.h"
#include "testlib/settings.h"

namespace msgbase::testing {
namespace {

// The nodes are real processes waiting on each other in real time.
class ConcurrencyTest : public MsgBaseTest {
 protected:
  void SetUp() override {
    MsgBaseTest::SetUp();
    // Has to follow the base SetUp, which hands the fixture's fake clock to the door state.
    platform::set_clock(nullptr);
  }
};

TEST_F(ConcurrencyTest, EightNodesFiftyMessagesEach) {
  constexpr int kNodes = 8;
  constexpr int kEach = 50;
  write_base(path_, 0, 0, {});
  int gate[2];
  ASSERT_EQ(0, pipe(gate));
  std::vector<pid_t> kids;
  for (int node = 0; node < kNodes; ++node) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // A read sees end of file only once every copy of the write end is closed, so a child
      // keeping its own would wait forever.
      close(gate[1]);
      char c;
      (void)!read(gate[0], &c, 1);  // every node starts when the gate closes
      testlib::set_setting("NOVIA", "ON");
      reset_msgbase_for_tests();
      open();
      msg_reader().net_retries = 3;
      int saved = 0;
      for (int i = 0; i < kEach; ++i) {
        HandMsg m;
        m.from = "NODE " + std::to_string(node);
        // The header goes in with number 0; the save assigns the real one, which the index check
        // below relies on.
        draft_.header = hand_header(m, 0);
        draft_.lines.count = 1;
        draft_.lines.line[1] = "node " + std::to_string(node) + " message " + std::to_string(i);
        if (save() > 0) ++saved;
      }
      close_message_base();
      // Leaves without running the fixture's TearDown, which would delete the directory the other
      // nodes still use; hence the explicit close above.
      _exit(saved == kEach ? 0 : 1);
    }
    kids.push_back(pid);
  }
  close(gate[0]);
  close(gate[1]);
  for (pid_t pid : kids) {
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  Bytes file = read_all(path_);
  Bytes ndx = read_all(path_ + ".NDX");
  MsgBaseHeader base;
  std::copy(file.begin(), file.begin() + 128, base.bytes.begin());
  EXPECT_EQ(kNodes * kEach, base.high());
  EXPECT_EQ(1, base.low());
  EXPECT_EQ(kNodes * kEach, base.active_count());
  EXPECT_FALSE(base.locked());
  ASSERT_EQ(static_cast<std::size_t>(kNodes * kEach * 4), ndx.size());
  // One block for the base header, then a header and one text block per message: 1 + 2 * 400 = 801
  // blocks.
  ASSERT_EQ(static_cast<std::size_t>(1 + 2 * kNodes * kEach) * kBlockSize, file.size());
  std::set<std::int32_t> seen;
  for (int i = 0; i < kNodes * kEach; ++i) {
    // Entries count blocks from 1 and block 1 is the base header, so the lowest valid entry is 2,
    // at byte 128. A killed message's negative entry fails here too.
    std::int32_t entry = mbf4_get(ndx.data() + 4 * i);
    ASSERT_GE(entry, 2) << i;
    MsgHeader h;
    std::copy(file.begin() + (entry - 1) * 128, file.begin() + entry * 128, h.bytes.begin());
    EXPECT_EQ(i + 1, h.number()) << "entry " << i;
    seen.insert(h.number());
  }
  EXPECT_EQ(static_cast<std::size_t>(kNodes * kEach), seen.size());
}

}  // namespace
}  // namespace msgbase::testing
