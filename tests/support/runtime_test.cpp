// The run-time error road: default handler, an installed one, one that returns.
#include "support/runtime.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace support {
namespace {

// Checks how a run-time error ends the process. The exit code is 99 with the default handler,
// after a handler that returns, and when the handler itself raises an error; a handler that exits
// first sets its own code. EXPECT_EXIT runs each statement in a child process, so an installed
// handler does not carry over to the next case.
void reporting_handler(int code, const char* what) {
  std::fprintf(stderr, "handled %d (%s)\n", code, what);
  std::exit(42);
}
void returning_handler(int code, const char*) { std::fprintf(stderr, "returned %d\n", code); }
void faulting_handler(int, const char*) { runtime_error(203, "inside the handler"); }

TEST(RuntimeDeathTest, Roads) {
  EXPECT_EXIT(runtime_error(205, "x"), ::testing::ExitedWithCode(99), "Runtime error: 205");
  EXPECT_EXIT((set_runtime_error_handler(reporting_handler), runtime_error(203, "heap")),
              ::testing::ExitedWithCode(42), "handled 203 \\(heap\\)");
  EXPECT_EXIT((set_runtime_error_handler(returning_handler), runtime_error(205, "x")),
              ::testing::ExitedWithCode(99), "returned 205");
  // The second error, 203, comes up while 205 is still being handled. It must end in 99, not call
  // the handler again without end.
  EXPECT_EXIT((set_runtime_error_handler(faulting_handler), runtime_error(205, "x")),
              ::testing::ExitedWithCode(99), "");
  // nullptr puts the default back.
  EXPECT_EXIT((set_runtime_error_handler(returning_handler), set_runtime_error_handler(nullptr),
               runtime_error(7, nullptr)),
              ::testing::ExitedWithCode(99), "Runtime error: 7");
}

}  // namespace
}  // namespace support
