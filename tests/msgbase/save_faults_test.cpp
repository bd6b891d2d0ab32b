// A save under faults: killed before each of its writes (and in the middle of
// the message, and in the middle of putting a failed save back), and every
// write or sync failing as on a full disk, in full or cut short.  Afterwards
// the base is sound, holds the old messages unchanged, and the next save gets
// in whole.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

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
    std::int32_t got = save_message(kSaveComment);
    platform::set_fs_fault_hook({});
    close_message_base();
    return got;
  }

  // A save of kFirst in a child process, killed by SIGKILL as its write
  // numbered `kill_at` begins (0: never), with files limited to `size_limit`
  // bytes (0: no limit), which cuts a write short as a full disk does.
  // The child's exit status.
  int save_in_child(int kill_at, std::uintmax_t size_limit = 0) {
    pid_t pid = fork();
    if (pid == 0) {
      reset_msgbase_for_tests();
      open();
      compose(kFirst);
      if (size_limit) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit lim{size_limit, size_limit};
        setrlimit(RLIMIT_FSIZE, &lim);
      }
      int writes = 0;
      platform::set_fs_fault_hook([&](std::string_view op, const std::string&) {
        if (op == "write" && ++writes == kill_at) raise(SIGKILL);
        return 0;
      });
      std::int32_t got = save_message(kSaveComment);
      _exit(got == kSaveFailed ? 3 : got > 0 ? 0 : 4);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
  }

  // The old messages' records are as they were.
  void expect_old_messages_kept(const std::string& what) {
    Bytes now = read_all(path_);
    ASSERT_GE(now.size(), msgs_before_.size()) << what;
    EXPECT_TRUE(std::equal(msgs_before_.begin() + kBlockSize, msgs_before_.end(), now.begin() + kBlockSize))
        << what;
  }

  // The next save, by a node that takes an abandoned lock at once: it gets in,
  // the base is sound, and every message in it reads back whole.
  void expect_next_save_sound(const std::string& what) {
    reset_msgbase_for_tests();
    open();
    msg_reader().net_retries = 0;
    compose({"the second comment"});
    std::int32_t second = save_message(kSaveComment);
    ASSERT_GT(second, 3) << what;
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
      else if (n == second) EXPECT_EQ("the second comment", text) << what;
      else EXPECT_EQ(kFirst[0], text) << what;  // the first save got in whole
      step_message();
    }
    EXPECT_TRUE(found.count(second)) << what;
    EXPECT_EQ(std::string::npos, out_.find("Repack needed")) << what;
    close_message_base();
  }

  Bytes msgs_before_, ndx_before_;
};

TEST_F(SaveFaultTest, KilledAtEveryWriteThenSavedAgain) {
  int writes = 0, syncs = 0;
  ASSERT_EQ(4, save_counting(writes, syncs));
  ASSERT_EQ(4, writes);  // lock, message, index entry, numbers with the lock freed
  int points = 0;
  for (int kill_at = 1; kill_at <= writes + 1; ++kill_at) {
    restore_files();
    std::string what = "killed at write " + std::to_string(kill_at);
    int status = save_in_child(kill_at);
    if (kill_at <= writes) {
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << what;
    } else {
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << what;
    }
    ++points;
    EXPECT_EQ("", testlib::check_message_base(path_, {.lock_may_be_held = true, .uncounted_tail = true})) << what;
    expect_old_messages_kept(what);
    expect_next_save_sound(what);
  }
  // Killed with the message cut short by a full disk, and then while the
  // failed save is being put back.
  // Putting it back is a cut of the file and one write (record 0 as it was).
  for (std::size_t cut : {std::size_t{1}, kBlockSize + 7}) {
    restore_files();
    std::string what = "message cut at " + std::to_string(cut) + ", killed putting it back";
    int status = save_in_child(3, msgs_before_.size() + cut);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << what;
    ++points;
    EXPECT_EQ("", testlib::check_message_base(path_, {.lock_may_be_held = true})) << what;
    expect_old_messages_kept(what);
    expect_next_save_sound(what);
  }
  EXPECT_EQ(7, points);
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
    EXPECT_EQ(kFirst[1], msg_lines().line[2].view()) << what;
    expect_next_save_sound(what);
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
    expect_next_save_sound(what);
  }
  EXPECT_EQ(10u, points.size());  // 4 writes, 2 syncs, 4 cuts
}

// A message file cut short while its index still names the messages that
// were in the lost part: the new message goes past the last header the index
// names, so no old entry points into it, and the gap reads as blanks.
TEST_F(SaveFaultTest, BaseCutMidFileIsNotAppendedWhereStaleEntriesPoint) {
  // Messages 1 to 3 are at records 1, 3 and 5, two records each.
  struct Case {
    std::size_t keep;
    std::int32_t entry;  // the new message's index entry
  };
  const Case cases[] = {
      {2 * kBlockSize + 60, 7},  // headers 2 and 3 lost: past header 3
      {5 * kBlockSize + 3, 7},   // header 3 cut
      {6 * kBlockSize + 9, 8},   // header 3 whole, its text cut: past its text
  };
  for (const Case& c : cases) {
    restore_files();
    std::filesystem::resize_file(path_, c.keep);
    reset_msgbase_for_tests();
    open();
    compose({"after the cut"});
    ASSERT_EQ(4, save_message(kSaveComment)) << c.keep;
    close_message_base();
    Bytes file = read_all(path_);
    EXPECT_EQ(c.entry, mbf4_get(read_all(path_ + ".NDX").data() + 12)) << c.keep;
    std::size_t whole = c.keep / kBlockSize * kBlockSize;
    std::size_t header = static_cast<std::size_t>(c.entry - 1) * kBlockSize;
    EXPECT_TRUE(std::all_of(file.begin() + whole, file.begin() + header, [](std::uint8_t b) { return b == ' '; }))
        << c.keep;
    reset_msgbase_for_tests();
    open();
    msg_reader().current = 4;
    ASSERT_TRUE(find_readable()) << c.keep;
    EXPECT_EQ("after the cut", msg_lines().line[1].view()) << c.keep;
    close_message_base();
  }
}

// A node cut off from a shared tree loses its locks: from some write on, every
// write and sync fails (a network file system refuses the writes of a client
// whose locks are gone: EBADFD, or EIO / ENOTCONN once it has no server).  The
// save is refused, never claimed, putting it back fails too, and once the
// tree is back the next node's save gets in and the base is sound.
TEST_F(SaveFaultTest, LockLostFromAnyWriteOnIsAFailedSave) {
  int writes = 0, syncs = 0;
  ASSERT_EQ(4, save_counting(writes, syncs));
  for (int err : {EBADFD, EIO, ENOTCONN}) {
    for (int from = 1; from <= writes; ++from) {
      restore_files();
      out_.clear();
      std::string what = std::string(strerror(err)) + " from write " + std::to_string(from);
      reset_msgbase_for_tests();
      open();
      compose(kFirst);
      int seen = 0;
      platform::set_fs_fault_hook([&](std::string_view op, const std::string&) {
        if (op == "write") ++seen;
        return (op == "write" || op == "sync") && seen >= from ? platform::dos_error_from_errno(err) : 0;
      });
      EXPECT_EQ(kSaveFailed, save_message(kSaveComment)) << what;
      platform::set_fs_fault_hook({});
      close_message_base();
      EXPECT_EQ(std::string::npos, out_.find("Comment Left")) << what;
      EXPECT_NE(std::string::npos, out_.find("message not saved")) << what;
      EXPECT_EQ(kFirst[1], msg_lines().line[2].view()) << what;
      EXPECT_EQ("", testlib::check_message_base(path_, {.lock_may_be_held = true, .uncounted_tail = true})) << what;
      expect_old_messages_kept(what);
      expect_next_save_sound(what);
    }
  }
}

}  // namespace
}  // namespace msgbase::testing
