// This node's record in the node status file: blank records before it on a
// fresh file, the host's "X" mark kept except by a blank status.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "hostfiles/door_record.h"
#include "hostfiles/system_config.h"
#include "hostfiles/users.h"
#include "platform/clock.h"
#include "platform/range_lock.h"
#include "support/caller_gone.h"
#include "terminal/output.h"
#include "sysop/node_status.h"
#include "testlib/child_run.h"
#include "testlib/door_state.h"
#include "testlib/fake_clock.h"
#include "testlib/pty_driver.h"

namespace {

// Each test points the global system configuration at a node status file in a new temporary
// directory, calls set_node_status and compares the raw bytes left on disk. A record is 53 bytes
// and node n's begins at 53 * (n - 1), so node 5, set up here, is read back with record(4). The
// last status is remembered between calls and a repeat of it is not written, so the tests that
// replace the file and want it written again call reset_node_status_for_tests first.
class NodeStatus : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testlib::make_temp_dir("nodestatus");
    file_ = dir_ + "/USERNET.DAT";
    testlib::fresh_door_state(clock_);
    auto& cfg = hostfiles::system_config();
    cfg.multi_node = true;
    cfg.node_number = "5";
    cfg.node_status_file = file_;
    hostfiles::host_record().set_field(hostfiles::host::full_name, 25, "NORA NOVAK");
    hostfiles::current_user().record.set_field(hostfiles::user::city, 24, "Lakeside");
  }
  void TearDown() override {
    platform::set_clock(nullptr);
    testlib::remove_tree(dir_);
  }
  // k counts from zero. substr throws when the file is shorter than 53 * k bytes, and gives fewer
  // than 53 bytes for a record that is cut off.
  std::string record(int k) { return testlib::read_file_bytes(file_).substr(53 * k, 53); }
  std::string dir_, file_;
  testlib::FakeClock clock_;
};

TEST_F(NodeStatus, FreshFileGetsBlankRecordsBeforeThisNode) {
  sysop::set_node_status('E');
  std::string all = testlib::read_file_bytes(file_);
  ASSERT_EQ(all.size(), 5u * 53);
  EXPECT_EQ(all.substr(0, 4 * 53), std::string(4 * 53, ' '));
  // One letter and a blank, two columns of node number, 25 of name and 24 of city: 2 + 2 + 25 + 24
  // = 53.
  EXPECT_EQ(record(4), "E 5 NORA NOVAK" + std::string(15, ' ') + "Lakeside" + std::string(16, ' '));
}

// Twenty nodes starting at once on a system that has no node status file
// yet: each one makes or grows the file and writes its record, and in the
// end every node's record is there, whoever came first.
TEST_F(NodeStatus, NodesStartingAtOnceKeepEachOthersRecords) {
  constexpr int kNodes = 20;
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  std::vector<pid_t> kids;
  for (int n = kNodes; n >= 1; --n) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // Every child must drop its own copy of the write end, since the pipe reports end of file
      // only when no process holds one.
      close(gate[1]);
      char c;
      // No byte is ever sent: read returns 0 at end of file, and just a negative result is an
      // error.
      if (read(gate[0], &c, 1) < 0) _exit(2);  // the gate opens for all at once
      hostfiles::system_config().node_number = std::to_string(n);
      // The last round is i = 9, which writes 'A'; the check on the records after the wait relies
      // on it.
      for (int i = 0; i < 10; ++i) {
        sysop::forget_node_status();
        sysop::set_node_status(i % 2 ? 'A' : 'E');
      }
      // _exit skips the fixture's TearDown, which would remove the directory while other children
      // still write in it.
      _exit(0);
    }
    kids.push_back(pid);
  }
  close(gate[0]);
  // Closing the parent's write end releases the children, so it has to come before waitpid, or
  // both sides would wait forever.
  close(gate[1]);
  for (pid_t pid : kids) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::string all = testlib::read_file_bytes(file_);
  // The exact size, 1060 bytes, shows that simultaneous growth neither left records out nor added
  // blank ones twice.
  ASSERT_EQ(all.size(), 53u * kNodes);
  for (int n = 1; n <= kNodes; ++n) {
    std::string num = std::to_string(n);
    num.resize(2, ' ');
    EXPECT_EQ(record(n - 1).substr(0, 14), "A " + num + "NORA NOVAK") << n;
  }
}

// A node that keeps the file's lock (on a machine cut off from the network
// volume, until the volume gives up on it) is waited for, the caller told
// every 2 seconds; once the caller has gone the record is left unwritten
// after a short grace, and written by the next status once the file is free.
TEST_F(NodeStatus, FileHeldByAStalledNodeIsWaitedForTheCallerTold) {
  testlib::write_file_bytes(file_, std::string(5 * 53, ' '));
  std::optional<testlib::LockHolder> holder;
  holder.emplace(file_, 0, 0);
  std::string shown;
  hostfiles::host_record().set_flag2(hostfiles::host::display, true);
  terminal::set_local_screen_sink([&](std::string_view t) { shown += t; });
  static testlib::FakeClock* clock = &clock_;
  support::set_caller_gone_query([] { return clock->idled_ms() >= 5000; });
  sysop::set_node_status('E');
  support::set_caller_gone_query(nullptr);
  EXPECT_EQ(std::string(53, ' '), record(4));
  EXPECT_LE(clock_.idled_ms(), 5000 + 3000 + 100);
  std::size_t told = 0;
  for (std::size_t p = shown.find("Network Delay - Node File Busy"); p != std::string::npos;
       p = shown.find("Network Delay - Node File Busy", p + 1))
    ++told;
  EXPECT_EQ(2u, told) << shown;  // at 2 and 4 seconds
  holder.reset();
  sysop::set_node_status('E');
  EXPECT_EQ('E', record(4)[0]);
  terminal::set_local_screen_sink({});
}

TEST_F(NodeStatus, HostDropMarkKeptUntilBlank) {
  testlib::write_file_bytes(file_, std::string(4 * 53, ' ') + "X 5" + std::string(50, ' '));
  sysop::set_node_status('E');
  EXPECT_EQ(record(4)[0], 'X');
  sysop::set_node_status(' ');
  EXPECT_EQ(record(4), "  5" + std::string(50, ' '));
}

TEST_F(NodeStatus, SingleNodeAndRepeatsWriteNothing) {
  hostfiles::system_config().multi_node = false;
  sysop::set_node_status('E');
  EXPECT_NE(access(file_.c_str(), F_OK), 0);
  hostfiles::system_config().multi_node = true;
  sysop::set_node_status('E');
  // With the file emptied behind its back, any write by the next call would leave bytes to be
  // seen.
  testlib::write_file_bytes(file_, "");
  sysop::set_node_status('E');  // unchanged: not written again
  EXPECT_EQ(testlib::read_file_bytes(file_), "");
}

TEST_F(NodeStatus, NodeNumbers) {
  // Only the numbers 1 to 99 give a file. Node 99 needs 98 blank records before its own, 5247
  // bytes in all.
  struct Case { const char* node; std::size_t size; } cases[] = {
      {"0", 0}, {"AB", 0}, {"", 0}, {"100", 0}, {"1", 53}, {"99", 99 * 53}};
  for (const auto& c : cases) {
    testlib::remove_tree(file_);
    // Each case sets the same 'A', which would count as unchanged after the first one.
    sysop::reset_node_status_for_tests();
    hostfiles::system_config().node_number = c.node;
    sysop::set_node_status('A');
    std::string all = access(file_.c_str(), F_OK) == 0 ? testlib::read_file_bytes(file_) : "";
    ASSERT_EQ(all.size(), c.size) << c.node;
    if (c.size) {
      EXPECT_EQ(all.substr(c.size - 53, 4), "A " + std::string(c.node).append(1, ' ').substr(0, 2));
    }
  }
}

// Whatever the file holds, only this node's 53 bytes change; a file that
// ends before them (even inside another node's record) grows from its end.
TEST_F(NodeStatus, OtherNodesRecordsNeverWritten) {
  std::string random;
  unsigned x = 99;
  // The seed is fixed, so the bytes are the same in each run. The length is no multiple of 53, so
  // this file also ends inside a record.
  for (int i = 0; i < 1 << 20; ++i) {
    x = x * 1103515245u + 12345u;
    random += static_cast<char>(x >> 16);
  }
  std::string six;
  for (char n = '1'; n <= '6'; ++n) six += "R " + std::string(1, n) + std::string(50, n);
  // The last two files end one byte short of node 1's full record and ten bytes into node 5's own.
  const std::string files[] = {six, random, std::string(1 << 20, '\0'), std::string(52, 'Q'),
                               std::string(4 * 53 + 10, 'Q')};
  for (const auto& before : files) {
    for (char letter : {'E', ' ', '@'}) {
      testlib::write_file_bytes(file_, before);
      sysop::reset_node_status_for_tests();
      sysop::set_node_status(letter);
      std::string after = testlib::read_file_bytes(file_);
      ASSERT_EQ(after.size(), std::max<std::size_t>(before.size(), 5 * 53));
      const std::size_t kept = std::min<std::size_t>(before.size(), 4 * 53);
      EXPECT_EQ(after.substr(0, kept), before.substr(0, kept));
      if (before.size() > 5 * 53) {
        EXPECT_EQ(after.substr(5 * 53), before.substr(5 * 53));
      }
      if (kept < 4 * 53) {
        // For the 52-byte file, bytes 52 to 211 must be blanks: the fill starts at the old end,
        // not at the next record boundary.
        EXPECT_EQ(after.substr(kept, 4 * 53 - kept), std::string(4 * 53 - kept, ' '));
      }
      EXPECT_EQ(after.substr(4 * 53, 2), letter == '@' ? "  " : std::string(1, letter) + " ");
    }
  }
}

}  // namespace
