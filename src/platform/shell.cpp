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

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace platform {

namespace {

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
