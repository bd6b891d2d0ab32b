// The end of the process as a return.
#include "testlib/ends.h"

#include "platform/signals.h"
#include "session/fatal.h"
#include "support/runtime.h"

namespace testlib {

namespace {

// Turns a process exit into a return: the exit hook throws the exit code up through the running
// body, and run_to_end catches it and sorts it into an Ending. A run-time error goes through the
// fatal report first.
struct ProcessEnded {
  int code;
};

void throw_on_exit(int code) { throw ProcessEnded{code}; }

void on_runtime_error(int code, const char*) { session::fatal_report(session::runtime_error_text(code, 0)); }

}  // namespace

Ending run_to_end(const std::function<void()>& body) {
  session::reset_fatal_road_for_tests();
  support::reset_runtime_error_for_tests();
  support::set_runtime_error_handler(on_runtime_error);
  platform::set_exit_hook(throw_on_exit);
  Ending out = Ending::returned;
  try {
    body();
  } catch (const ProcessEnded& e) {
    out = e.code == 99 ? Ending::fatal : Ending::exited;
  }
  // Both roads back, a plain return and a caught exit, remove the hook and the handler here.
  platform::set_exit_hook(nullptr);
  support::set_runtime_error_handler(nullptr);
  return out;
}

}  // namespace testlib
