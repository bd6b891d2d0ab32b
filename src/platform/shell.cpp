// The sysop's shell and the process figures, on POSIX and Linux's /proc.
#include "platform/shell.h"

#include <errno.h>
#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace platform {

namespace {

// Everything above standard error is the door's (the caller's line, files,
// the console's own descriptors): closed in the child before the exec.
void close_door_descriptors() {
#ifdef SYS_close_range
  if (syscall(SYS_close_range, 3u, ~0u, 0u) == 0) return;
#endif
  long max = sysconf(_SC_OPEN_MAX);
  if (max < 0 || max > 65536) max = 65536;
  for (long fd = 3; fd < max; ++fd) close(static_cast<int>(fd));
}

std::uint64_t status_kb(const char* file, const std::string& key) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, key.size(), key) != 0 || line.size() <= key.size() || line[key.size()] != ':')
      continue;
    std::istringstream rest(line.substr(key.size() + 1));
    std::uint64_t kb = 0;
    rest >> kb;
    return kb * 1024;
  }
  return 0;
}

// Field 28 of /proc/self/stat: the address where the main stack starts.
std::uint64_t stack_start() {
  std::ifstream in("/proc/self/stat");
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto close_paren = all.rfind(')');
  if (close_paren == std::string::npos) return 0;
  std::istringstream rest(all.substr(close_paren + 1));
  std::string field;
  // Fields after the command name start at 3 (the state).
  for (int n = 3; n <= 28; ++n) {
    if (!(rest >> field)) return 0;
  }
  return std::strtoull(field.c_str(), nullptr, 10);
}

}  // namespace

int run_interactive_shell(const std::string& program) {
  std::string prog = program.empty() ? std::string("/bin/sh") : program;
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    signal(SIGINT, SIG_DFL);
    signal(SIGQUIT, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);
    signal(SIGHUP, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    close_door_descriptors();
    execl(prog.c_str(), prog.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // The door's SIGINT stays ignored while the shell runs; Ctrl-C belongs to the shell.
  int status = 0;
  for (;;) {
    pid_t r = waitpid(pid, &status, 0);
    if (r == pid) break;
    if (r < 0 && errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return -1;
}

bool change_dir(const std::string& path) { return !path.empty() && chdir(path.c_str()) == 0; }

MemoryFigures memory_figures() {
  MemoryFigures f;
  f.available = status_kb("/proc/meminfo", "MemAvailable");
  f.resident = status_kb("/proc/self/status", "VmRSS");
  f.virtual_size = status_kb("/proc/self/status", "VmSize");
  volatile char here = 0;
  auto sp = reinterpret_cast<std::uintptr_t>(&here);
  std::uint64_t start = stack_start();
  if (start > sp) f.stack_used = start - sp;
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
  struct mallinfo2 mi = mallinfo2();
  f.heap_free = mi.fordblks;
#endif
  return f;
}

}  // namespace platform
