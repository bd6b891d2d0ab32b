// The report sink of the file layer.
#include "support/errout.h"

#include <cstdio>
#include <string>

#include "support/hooks.h"

namespace support {

namespace {
// Returns a reference into the shared hooks, so the setter's assignment is what the next report
// sees.
std::function<void(std::string_view)>& sink() { return support_hooks().file_error_output; }
}  // namespace

void file_error_output(std::string_view line) {
  if (sink()) sink()(line);
  else standard_file_error_output(line);
}

void standard_file_error_output(std::string_view line) {
  std::string s(line);
  s += "\r\n";
  std::fwrite(s.data(), 1, s.size(), stdout);
  // Stdout may be buffered; without the flush a report could stay unseen until later output or
  // exit.
  std::fflush(stdout);
}

void set_file_error_output(std::function<void(std::string_view)> s) { sink() = std::move(s); }

}  // namespace support
