// A save under faults: killed before each of its writes, syncs and cuts (also
// while it mends what a killed save left, and while it puts a failed save
// back), and every write or sync failing as on a full disk, in full or cut
// short.  Afterwards the base is sound, holds the old messages unchanged, and
// the next save gets the next number and gets in whole.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

#include "msgbase/save_check.h"
#include "msgbase/writer.h"
#include "msgbase_fixture.h"
#include "platform/fs.h"
#include "testlib/base_check.h"
#include "testlib/settings.h"

namespace msgbase::testing {
namespace {

const std::vector<std::string> kFirst = {"the first comment", "with a second line"};

class SaveFaultTest : public MsgBaseTest {
 protected:
  void SetUp() override {
    MsgBaseTest::SetUp();
    testlib::set_setting("TAGLINE", "fault test");
    std::vector<HandMsg> msgs;
    for (int n = 1; n <= 3; ++n) {
      HandMsg m;
      m.number = n;
      m.lines = {"old message " + std::to_string(n)};
      msgs.push_back(m);
    }
    write_base(path_, 3, 1, msgs);
    msgs_before_ = read_all(path_);
    ndx_before_ = read_all(path_ + ".NDX");
  }
  void TearDown() override {
    platform::set_fs_fault_hook({});
    MsgBaseTest::TearDown();
  }
  void restore_files() {
    write_all(path_, msgs_before_);
    write_all(path_ + ".NDX", ndx_before_);
  }

  // One save of kFirst with the hook counting writes (and syncs); fails the
  // call numbered `fail_at` with the error a full disk gives.
  std::int32_t save_counting(int& writes, int& syncs, const char* fail_op = "", int fail_at = 0) {
    reset_msgbase_for_tests();
    open();
    compose(kFirst);
    writes = syncs = 0;
    platform::set_fs_fault_hook([&, fail_op, fail_at](std::string_view op, const std::string&) {
      int& n = op == "write" ? writes : syncs;
      if (op != "write" && op != "sync") return 0;
      return ++n == fail_at && op == fail_op ? platform::dos_error_from_errno(ENOSPC) : 0;
    });
    std::int32_t got = save();
    platform::set_fs_fault_hook({});
    close_message_base();
    return got;
  }

  // A save of kFirst in a child process, killed by SIGKILL as its write,
  // sync or cut of a file numbered `kill_at` begins (0: never), with files
  // limited to `size_limit` bytes (0: no limit), which cuts a write short as
  // a full disk does.  A lock left held is taken over at once.  The child's
  // exit status.
  int save_in_child(int kill_at, std::uintmax_t size_limit = 0) {
    pid_t pid = fork();
    if (pid == 0) {
      reset_msgbase_for_tests();
      open();
      msg_reader().net_retries = 0;
      compose(kFirst);
      if (size_limit) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit lim{size_limit, size_limit};
        setrlimit(RLIMIT_FSIZE, &lim);
      }
      int ops = 0;
      platform::set_fs_fault_hook([&](std::string_view op, const std::string&) {
        if ((op == "write" || op == "sync" || op == "truncate") && ++ops == kill_at) raise(SIGKILL);
        return 0;
      });
      std::int32_t got = save();
      _exit(got == kSaveFailed ? 3 : got > 0 ? 0 : 4);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
  }
  static bool killed(int status) { return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL; }

  // The old messages' records are as they were.
  void expect_old_messages_kept(const std::string& what) {
    Bytes now = read_all(path_);
    ASSERT_GE(now.size(), msgs_before_.size()) << what;
    EXPECT_TRUE(std::equal(msgs_before_.begin() + kBlockSize, msgs_before_.end(), now.begin() + kBlockSize))
        << what;
  }

  // The next save, by a node that takes an abandoned lock at once, gets the
  // number `next`; afterwards the base is sound (its index and its chain of
  // headers), and reading it finds the old messages, kFirst under each
  // number of `first_in` and the new message, each whole, and nothing else.
  void expect_next_save_sound(const std::string& what, std::int32_t next, std::set<std::int32_t> first_in = {}) {
    reset_msgbase_for_tests();
    open();
    msg_reader().net_retries = 0;
    compose({"the second comment"});
    ASSERT_EQ(next, save()) << what;
    close_message_base();
    EXPECT_EQ("", testlib::check_message_base(path_)) << what;
    reset_msgbase_for_tests();
    open();
    MsgReader& r = msg_reader();
    r.current = 1;
    r.direction = '+';
    std::set<std::int32_t> found;
    while (find_readable()) {
      std::int32_t n = r.header.number();
      found.insert(n);
      std::string text(msg_lines().line[1].view());
      if (n <= 3) EXPECT_EQ("old message " + std::to_string(n), text) << what;
      else if (n == next) EXPECT_EQ("the second comment", text) << what;
      else EXPECT_EQ(kFirst[0], text) << what;  // a save killed after its index entry got in whole
      step_message();
    }
    std::set<std::int32_t> expected = first_in;
    for (std::int32_t n : {1, 2, 3, next}) expected.insert(n);
    EXPECT_EQ(expected, found) << what;
    EXPECT_EQ(std::string::npos, out_.find("Repack needed")) << what;
    close_message_base();
  }

  Bytes msgs_before_, ndx_before_;
};

// Killed as each write, sync or cut of a save begins.  The save's steps, in
// order: 1 the lock with number 4, 2 the message, 3 its sync, 4 the index
// entry, 5 its sync, 6 the lock freed.  Killed before 1, the base is as it
// was; from 2 on, number 4 is used, and from 5 on message 4 is in.  The next
// save takes 5, cuts off what the dead save left and leaves no damage.
TEST_F(SaveFaultTest, KilledAtEverySystemCallThenSavedAgain) {
  constexpr int kSteps = 6;
  for (int kill_at = 1; kill_at <= kSteps + 1; ++kill_at) {
    restore_files();
    out_.clear();
    const std::string what = "killed at step " + std::to_string(kill_at);
    const int status = save_in_child(kill_at);
    ASSERT_TRUE(kill_at <= kSteps ? killed(status) : WIFEXITED(status) && WEXITSTATUS(status) == 0) << what;
    EXPECT_EQ("", testlib::check_message_base(path_, {.lock_may_be_held = true})) << what;
    expect_old_messages_kept(what);
    expect_next_save_sound(what, kill_at == 1 ? 4 : 5, kill_at >= 5 ? std::set<std::int32_t>{4} : std::set<std::int32_t>{});
  }
  // Killed with the message cut short by a full disk, as the failed save
  // is put back: as it cuts the file, and as it writes record 0 again.
  for (std::size_t cut : {std::size_t{1}, kBlockSize + 7}) {
    for (int kill_at : {3, 4}) {
      restore_files();
      const std::string what = "message cut at " + std::to_string(cut) + ", killed at step " + std::to_string(kill_at);
      ASSERT_TRUE(killed(save_in_child(kill_at, msgs_before_.size() + cut))) << what;
      EXPECT_EQ("", testlib::check_message_base(path_, {.lock_may_be_held = true})) << what;
      expect_old_messages_kept(what);
      expect_next_save_sound(what, 5);
    }
  }
}

// A save that takes over the lock of one killed after its message (number 4
// used, its records past the last indexed message) is killed in turn at each
// of its steps: 1 the lock with number 5, 2 the dead save's records cut off,
// 3 its own message over them, 4 the sync, 5 the index entry, 6 the sync, 7
// the lock freed.  Whatever step it died at, the save after it is clean.
TEST_F(SaveFaultTest, KilledWhileMendingADeadSave) {
  constexpr int kSteps = 7;
  for (int kill_at = 1; kill_at <= kSteps + 1; ++kill_at) {
    restore_files();
    const std::string what = "mending save killed at step " + std::to_string(kill_at);
    ASSERT_TRUE(killed(save_in_child(4))) << what;  // the dead save: its message written, no index entry
    ASSERT_GT(read_all(path_).size(), msgs_before_.size()) << what;
    const int status = save_in_child(kill_at);
    ASSERT_TRUE(kill_at <= kSteps ? killed(status) : WIFEXITED(status) && WEXITSTATUS(status) == 0) << what;
    EXPECT_EQ("", testlib::check_message_base(path_, {.lock_may_be_held = true})) << what;
    expect_old_messages_kept(what);
    expect_next_save_sound(what, kill_at == 1 ? 5 : 6, kill_at >= 6 ? std::set<std::int32_t>{5} : std::set<std::int32_t>{});
  }
}

TEST_F(SaveFaultTest, FullDiskAtEveryWriteLeavesTheBaseAsItWas) {
  int writes = 0, syncs = 0;
  ASSERT_EQ(4, save_counting(writes, syncs));
  std::vector<std::pair<const char*, int>> points;
  for (int n = 1; n <= writes; ++n) points.push_back({"write", n});
  for (int n = 1; n <= syncs; ++n) points.push_back({"sync", n});
  for (auto [op, n] : points) {
    restore_files();
    out_.clear();
    std::string what = std::string(op) + " " + std::to_string(n) + " failed";
    EXPECT_EQ(kSaveFailed, save_counting(writes, syncs, op, n)) << what;
    EXPECT_EQ(msgs_before_, read_all(path_)) << what;
    EXPECT_EQ(ndx_before_, read_all(path_ + ".NDX")) << what;
    EXPECT_NE(std::string::npos, out_.find("Write to message base failed - message not saved")) << what;
    EXPECT_EQ(std::string::npos, out_.find("Comment Left")) << what;
    // The caller's lines are still there to be saved again.
    EXPECT_EQ(kFirst[1], draft_.lines.line[2].view()) << what;
    expect_next_save_sound(what, 4);
  }
  // The message cut short part way: in its header, at the end of the header,
  // in the text, one byte short of whole.
  const std::size_t run = 2 * kBlockSize;
  for (std::size_t cut : {std::size_t{1}, kBlockSize, kBlockSize + 50, run - 1}) {
    restore_files();
    std::string what = "message cut at " + std::to_string(cut);
    int status = save_in_child(0, msgs_before_.size() + cut);
    ASSERT_TRUE(WIFEXITED(status)) << what;
    EXPECT_EQ(3, WEXITSTATUS(status)) << what;  // refused, not claimed saved
    EXPECT_EQ(msgs_before_, read_all(path_)) << what;
    EXPECT_EQ(ndx_before_, read_all(path_ + ".NDX")) << what;
    points.push_back({"cut", static_cast<int>(cut)});
    expect_next_save_sound(what, 4);
  }
  EXPECT_EQ(10u, points.size());  // 4 writes, 2 syncs, 4 cuts
}

// A node cut off from a shared tree loses its locks: from some write or sync
// on, every write, sync and cut fails (a network file system refuses the
// writes of
// a client whose locks are gone: EBADFD, or EIO / ENOTCONN once it has no
// server).  Before the index entry is tried the save is refused, as nothing
// of it can be found; from then on putting it back fails too, and a write
// the volume refused may still be made, so the save is in doubt: never
// claimed, never called not saved.  Looking at the base afterwards tells
// which it was (the entry on the disk when only its sync failed), and once
// the tree is back the next node's save gets in and the base is sound.
TEST_F(SaveFaultTest, LockLostFromAnyWriteOnIsRefusedOrInDoubt) {
  // The save's writes and syncs in order: the lock, the message and its
  // sync, the index entry (the third write) and its sync, the lock freed.
  std::vector<std::string> calls;
  reset_msgbase_for_tests();
  open();
  compose(kFirst);
  platform::set_fs_fault_hook([&](std::string_view op, const std::string&) {
    if (op == "write" || op == "sync") calls.push_back(std::string(op));
    return 0;
  });
  ASSERT_EQ(4, save());
  platform::set_fs_fault_hook({});
  close_message_base();
  ASSERT_EQ((std::vector<std::string>{"write", "write", "sync", "write", "sync", "write"}), calls);
  const std::size_t entry_write = 3;
  for (int err : {EBADFD, EIO, ENOTCONN}) {
    for (std::size_t from = 0; from < calls.size(); ++from) {
      restore_files();
      out_.clear();
      std::string what = std::string(strerror(err)) + " from " + calls[from] + " " + std::to_string(from + 1);
      reset_msgbase_for_tests();
      open();
      compose(kFirst);
      std::size_t seen = 0;
      platform::set_fs_fault_hook([&](std::string_view op, const std::string&) {
        if (op == "truncate") return seen > from ? platform::dos_error_from_errno(err) : 0;
        if (op != "write" && op != "sync") return 0;
        return seen++ >= from ? platform::dos_error_from_errno(err) : 0;
      });
      const std::int32_t got = save();
      platform::set_fs_fault_hook({});
      close_message_base();
      const bool doubt = from >= entry_write;
      EXPECT_EQ(doubt ? kSaveInDoubt : kSaveFailed, got) << what;
      if (doubt) {
        EXPECT_EQ(4, doubtful_save_number()) << what;
      }
      EXPECT_EQ(std::string::npos, out_.find("Comment Left")) << what;
      EXPECT_EQ(!doubt, out_.find("message not saved") != std::string::npos) << what;
      EXPECT_EQ(doubt, out_.find("may or may not be in") != std::string::npos) << what;
      EXPECT_EQ(kFirst[1], draft_.lines.line[2].view()) << what;
      const bool in = from > entry_write;  // the entry's write was made
      EXPECT_EQ(in ? SaveCheck::kIn : SaveCheck::kNotIn, check_saved(path_, 4)) << what;
      EXPECT_EQ("", testlib::check_message_base(path_, {.lock_may_be_held = true, .uncounted_tail = true})) << what;
      expect_old_messages_kept(what);
      // Number 4 is used once the lock is written.
      expect_next_save_sound(what, from == 0 ? 4 : 5, in ? std::set<std::int32_t>{4} : std::set<std::int32_t>{});
    }
  }
}

// The volume goes (the mount lost, ENOTCONN) just after the lock was freed:
// the message is in, so the caller is told so, and opening the message file
// again to let go of our lock is no fatal error.  What reads the base next
// meets the lost volume itself.
TEST_F(SaveFaultTest, VolumeGoneOnceTheSaveIsInIsStillASave) {
  reset_msgbase_for_tests();
  open();
  compose(kFirst);
  int writes = 0;
  platform::set_fs_fault_hook([&](std::string_view op, const std::string&) {
    if (op == "write") ++writes;
    return writes >= 4 && op != "write" ? -ENOTCONN : 0;  // from the fourth write (the lock freed) on
  });
  EXPECT_EQ(4, save());
  platform::set_fs_fault_hook({});
  EXPECT_EQ(4, writes);
  EXPECT_NE(std::string::npos, out_.find("Comment Left")) << out_;
  close_message_base();
  EXPECT_EQ("", testlib::check_message_base(path_));
}

}  // namespace
}  // namespace msgbase::testing
