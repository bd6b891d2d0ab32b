// Tests that change what the process is (another user, a private mount
// namespace with a read-only file or a full disk) run that part in a
// forked child, so the test runner itself stays as it was.  The body
// answers "" when all held, "skip: why" when the machine cannot do what it
// needs, or what went wrong.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace testlib {

using ChildBody = std::function<std::string()>;

// The body in a forked child; what it answered (a crash or an exit says so).
std::string in_child(const ChildBody& body);
// In a child with its own mount namespace: mounts made there reach nothing
// else.  A skip when the machine gives none (not root, no namespaces).
std::string in_private_mounts(const ChildBody& body);
// In a child running as `uid`:`gid` (no other groups); a skip when not root.
std::string as_user(uid_t uid, gid_t gid, const ChildBody& body);

// Inside in_private_mounts: "" or why it failed.
std::string mount_tmpfs(const std::string& dir, int kilobytes);
std::string bind_read_only(const std::string& path);
// Fills the file system of `dir` until a write finds no room.
void fill_disk(const std::string& dir);

// Another node stalled while holding an fcntl lock on bytes of `path`
// (length 0: to the end): a child that takes the lock and waits.  The lock
// is held once the constructor returns, and let go when the holder goes.
class LockHolder {
 public:
  LockHolder(const std::string& path, long offset, long length);
  ~LockHolder();
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

 private:
  pid_t pid_ = -1;
};

}  // namespace testlib

// The child's answer as the test's outcome.
#define EXPECT_CHILD_PASSES(answer)                                      \
  do {                                                                   \
    const std::string child_answer_ = (answer);                          \
    if (child_answer_.rfind("skip: ", 0) == 0) {                         \
      GTEST_SKIP() << child_answer_;                                     \
    }                                                                    \
    EXPECT_EQ("", child_answer_);                                        \
  } while (0)
