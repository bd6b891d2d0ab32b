// The running program's path, from /proc/self/exe.
#include "platform/self_path.h"

#include <climits>
#include <unistd.h>

namespace platform {

std::string program_path() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

}  // namespace platform
