/*
 * Runs test bodies in forked children, so that a changed user, a private mount table or a crash
 * stays out of the test process. The body's answer travels back through a pipe as a string, and
 * in_private_mounts and as_user wrap in_child with their own setup before the body. The mount
 * helpers act on the caller's own namespace, so they belong in a body run by in_private_mounts.
 * Refused privileges or mounts come back as text starting with "skip:".
 */
#include "testlib/child_run.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <grp.h>

#include "platform/range_lock.h"

namespace testlib {

std::string in_child(const ChildBody& body) {
  int fds[2];
  if (::pipe(fds) != 0) return std::string("pipe: ") + std::strerror(errno);
  pid_t pid = ::fork();
  if (pid < 0) return std::string("fork: ") + std::strerror(errno);
  if (pid == 0) {
    ::close(fds[0]);
    std::string answer;
    try {
      answer = body();
    } catch (const std::exception& e) {
      answer = std::string("exception: ") + e.what();
    }
    std::size_t off = 0;
    // A write to a pipe may take only part of a long answer, so the rest is sent from off.
    while (off < answer.size()) {
      ssize_t n = ::write(fds[1], answer.data() + off, answer.size() - off);
      if (n <= 0) break;
      off += static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string answer;
  char buf[512];
  ssize_t n;
  // Read to the end before waiting: a child whose answer overfills the pipe blocks in write until
  // someone reads.
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
    if (n > 0) answer.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Added after whatever arrived, so a body that returns "" and then exits with 0 yields "".
  if (WIFSIGNALED(status)) answer += "child killed by signal " + std::to_string(WTERMSIG(status));
  else if (WEXITSTATUS(status) != 0) answer += "child exited " + std::to_string(WEXITSTATUS(status));
  return answer;
}

std::string in_private_mounts(const ChildBody& body) {
  return in_child([&]() -> std::string {
    if (::geteuid() != 0) return "skip: a private mount namespace needs root";
    if (::unshare(CLONE_NEWNS) != 0) return std::string("skip: no mount namespace: ") + std::strerror(errno);
    // Where "/" is shared, mounts made here would otherwise spread back to the parent namespace.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      return std::string("skip: mounts cannot be made private: ") + std::strerror(errno);
    return body();
  });
}

std::string as_user(uid_t uid, gid_t gid, const ChildBody& body) {
  return in_child([&]() -> std::string {
    if (::geteuid() != 0) return "skip: running as another user needs root";
    // Groups go first, because giving up uid 0 also gives up the right to change them.
    if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 || ::setresuid(uid, uid, uid) != 0)
      return std::string("skip: cannot become another user: ") + std::strerror(errno);
    return body();
  });
}

std::string mount_tmpfs(const std::string& dir, int kilobytes) {
  std::string opts = "size=" + std::to_string(kilobytes) + "k";
  if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, opts.c_str()) != 0)
    return "skip: no tmpfs: " + std::string(std::strerror(errno));
  return "";
}

std::string bind_read_only(const std::string& path) {
  // A bind mount ignores MS_RDONLY when first made; only the remount applies it.
  if (::mount(path.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
      ::mount(nullptr, path.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
    return "skip: no read-only bind mount: " + std::string(std::strerror(errno));
  return "";
}

void fill_disk(const std::string& dir) {
  int fd = ::open((dir + "/.fill").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return;
  char block[4096] = {};
  while (::write(fd, block, sizeof block) > 0) {
  }
  // Single bytes use up what a whole block could not.
  while (::write(fd, block, 1) > 0) {
  }
  ::close(fd);
}

LockHolder::LockHolder(const std::string& path, long offset, long length) {
  int ready[2];
  if (::pipe(ready) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return;
  }
  pid_ = ::fork();
  if (pid_ == 0) {
    int fd = ::open(path.c_str(), O_RDWR);
    platform::lock_range(fd, offset, length);
    (void)!::write(ready[1], "x", 1);
    ::pause();
    ::_exit(0);
  }
  char b = 0;
  if (pid_ < 0 || ::read(ready[0], &b, 1) != 1) ADD_FAILURE() << "the lock holder did not start";
  ::close(ready[0]);
  ::close(ready[1]);
}

LockHolder::~LockHolder() {
  // kill with 0 or -1 would signal a whole group of processes, not one child.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
}

}  // namespace testlib
