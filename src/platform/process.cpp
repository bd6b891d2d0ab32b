// Fork and exec of external programs on POSIX.
#include "platform/process.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {

namespace {

// Everything above standard error except keep_fd is the door's own.
void close_door_descriptors(int keep_fd) {
  long max = sysconf(_SC_OPEN_MAX);
  if (max < 0 || max > 65536) max = 65536;
  for (long fd = 3; fd < max; ++fd)
    if (fd != keep_fd) close(static_cast<int>(fd));
}

}  // namespace

int run_program(const std::string& program, const std::vector<std::string>& args, int keep_fd) {
  if (program.empty()) return -1;
  // Built before the fork: the child only calls async-signal-safe functions.
  std::vector<char*> argv;
  std::vector<std::string> copy = args.empty() ? std::vector<std::string>{program} : args;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    for (int sig : {SIGINT, SIGQUIT, SIGPIPE, SIGHUP, SIGTERM, SIGCHLD}) signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (keep_fd > 2) {
      int flags = fcntl(keep_fd, F_GETFD);
      if (flags >= 0) fcntl(keep_fd, F_SETFD, flags & ~FD_CLOEXEC);
    }
    close_door_descriptors(keep_fd);
    execvp(program.c_str(), argv.data());
    _exit(127);
  }
  // The program may run as long as it needs (a door game, a transfer); the
  // door blocks in waitpid meanwhile and uses no processor.
  int status = 0;
  for (;;) {
    pid_t r = waitpid(pid, &status, 0);
    if (r == pid) break;
    if (r < 0 && errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace platform
