// The debug copy of all output.
#include "terminal/debug_file.h"

#include "hostfiles/call_files.h"
#include "support/session_state.h"
#include "support/textfile.h"
#include "terminal/console.h"

namespace terminal {

namespace {
struct DebugFileState {
  support::TextFile file;
};
DebugFileState g_debug;
}  // namespace

void open_debug_file() {
  auto& s = support::session_state();
  if (g_debug.file.is_open()) return;
  std::string_view name = hostfiles::door_files().debug_file;
  if (name.empty()) name = "DEBUG.OUT";
  support::assign_text(g_debug.file, name);
  if (support::text_open_append(g_debug.file) != 0) {
    s.debug_copy = false;
    return;
  }
  // The diagnostic channel (the file layer's one-line reports, the heap
  // warning) goes into the copy while it is open.
  set_diagnostic_sink([](std::string_view line) { support::text_write_line(g_debug.file, line); });
}

void close_debug_file() {
  if (g_debug.file.is_open()) support::text_close(g_debug.file);
  support::session_state().debug_copy = false;
  set_diagnostic_sink({});
}

bool debug_file_open() { return g_debug.file.is_open(); }

void debug_write(std::string_view s) {
  if (g_debug.file.is_open()) support::text_write(g_debug.file, s);
}

}  // namespace terminal
