// The run-time error road and its default handler.
#include "support/runtime.h"

#include <cstdio>
#include <cstdlib>

#include "platform/curses.h"

namespace support {

namespace {

void default_handler(int code, const char*) {
  // Standard error: standard output may be the caller's line.
  std::fprintf(stderr, "Runtime error: %d\n", code);
}

struct RuntimeState {
  RuntimeErrorHandler handler = nullptr;
  bool running = false;   // a handler is already under way
};
RuntimeState g_runtime;

}  // namespace

void set_runtime_error_handler(RuntimeErrorHandler handler) { g_runtime.handler = handler; }

void reset_runtime_error_for_tests() { g_runtime.running = false; }

void runtime_error(int code, const char* what) {
  if (g_runtime.running) {
    // A fault inside the handler: no second report, and no exit handlers
    // that might fault again; only the terminal is given back.
    platform::console_emergency_restore();
    std::_Exit(99);
  }
  g_runtime.running = true;
  (g_runtime.handler ? g_runtime.handler : default_handler)(code, what ? what : "");
  std::exit(99);
}

}  // namespace support
