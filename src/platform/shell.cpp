// The sysop's shell and the process figures, on POSIX and Linux's /proc.
#include "platform/shell.h"

#include "platform/process.h"

#include <errno.h>
#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <string>
#include <string_view>

namespace platform {

namespace {

// A file of /proc, whole (read with the system calls: the C++ streams
// would bring the library's locale machinery into the program).
std::string proc_text(const char* file) {
  std::string all;
  int fd = ::open(file, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return all;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    all.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return all;
}

// The number at the start of `text`, after blanks (0 if none).
std::uint64_t leading_number(std::string_view text) {
  std::size_t i = text.find_first_not_of(" \t");
  if (i == std::string_view::npos) return 0;
  std::uint64_t v = 0;
  std::from_chars(text.data() + i, text.data() + text.size(), v);
  return v;
}

std::uint64_t status_kb(const char* file, const std::string& key) {
  const std::string all = proc_text(file);
  std::string_view rest(all);
  while (!rest.empty()) {
    std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (line.compare(0, key.size(), key) != 0 || line.size() <= key.size() || line[key.size()] != ':')
      continue;
    return leading_number(line.substr(key.size() + 1)) * 1024;
  }
  return 0;
}

// Field 28 of /proc/self/stat: the address where the main stack starts.
std::uint64_t stack_start() {
  const std::string all = proc_text("/proc/self/stat");
  auto close_paren = all.rfind(')');
  if (close_paren == std::string::npos) return 0;
  std::string_view rest = std::string_view(all).substr(close_paren + 1);
  // Fields after the command name start at 3 (the state), one blank apart.
  std::string_view field;
  for (int n = 3; n <= 28; ++n) {
    std::size_t start = rest.find_first_not_of(" \n");
    if (start == std::string_view::npos) return 0;
    rest = rest.substr(start);
    std::size_t end = rest.find_first_of(" \n");
    field = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
  }
  return leading_number(field);
}

}  // namespace

int run_interactive_shell(const std::string& program) {
  // The door's SIGINT stays ignored while the shell runs; Ctrl-C belongs to
  // the shell, which gets only standard input, output and error.
  std::string prog = program.empty() ? std::string("/bin/sh") : program;
  return run_program(prog, {prog});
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
