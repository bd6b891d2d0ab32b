// The run-time error road and its default handler.
#include "support/runtime.h"

#include <cstdio>
#include <cstdlib>

#include "platform/curses.h"
#include "support/hooks.h"

namespace support {

namespace {

void default_handler(int code, const char*) {
  // Standard error: standard output may be the caller's line.
  std::fprintf(stderr, "Runtime error: %d\n", code);
}

struct RuntimeState {
  bool running = false;   // a handler is already under way
};
RuntimeState g_runtime;

}  // namespace

void set_runtime_error_handler(RuntimeErrorHandler handler) { support_hooks().runtime_error = handler; }

void reset_runtime_error_for_tests() { g_runtime.running = false; }

void runtime_error(int code, const char* what) {
  if (g_runtime.running) {
    // A fault inside the handler: no second report, and no exit handlers
    // that might fault again; only the terminal is given back.
    platform::console_emergency_restore();
    std::_Exit(99);
  }
  g_runtime.running = true;
  RuntimeErrorHandler handler = support_hooks().runtime_error;
  (handler ? handler : default_handler)(code, what ? what : "");
  std::exit(99);
}

}  // namespace support
