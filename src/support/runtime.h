// The run-time error road: a fault the program cannot go on from (floating
// point overflow, heap exhausted) ends the door through one handler.
#pragma once

namespace support {

// Run-time error codes, numbered as the door has always reported them.
inline constexpr int kRuntimeHeapOverflow = 203;
inline constexpr int kRuntimeFloatOverflow = 205;

using RuntimeErrorHandler = void (*)(int code, const char* what);

// Installs the handler the session layer builds its fatal report in; nullptr
// puts the default back (writes "Runtime error: <code>" to standard
// error and exits 99).
void set_runtime_error_handler(RuntimeErrorHandler handler);

// Calls the handler; if the handler returns, or the road is entered again
// while it runs, the process ends with exit code 99 anyway.
[[noreturn]] void runtime_error(int code, const char* what);
// Leaves the road (for a harness whose handler left it by an exception).
void reset_runtime_error_for_tests();

}  // namespace support
