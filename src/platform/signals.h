// Process signals: the faults that take the run-time error road, Ctrl-Break
// (SIGINT) that does nothing, and SIGPIPE ignored (EPIPE is a lost carrier).
#pragma once

namespace platform {

// Run-time error codes reported for the faults.
inline constexpr int kFaultDivideByZero = 200;
inline constexpr int kFaultFloat = 207;
inline constexpr int kFaultAccess = 216;      // SIGSEGV, SIGBUS
inline constexpr int kFaultIllegal = 218;     // SIGILL
inline constexpr int kFaultException = 217;   // an uncaught exception

// Called (on an alternate stack) with the code and the faulting instruction's
// address; it is expected to end the process.
using FaultHandler = void (*)(int code, unsigned long address);

// SIGFPE, SIGSEGV, SIGBUS and SIGILL go to the handler; an uncaught exception
// too (code kFaultException, address 0).  A second fault while the handler
// runs ends the process with exit code 99 at once.
void install_fault_handlers(FaultHandler handler);
// SIGINT from the console does nothing; SIGPIPE is ignored.
void install_break_handling();

// Ends the process now with the code, without running exit handlers.
[[noreturn]] void exit_now(int code);

}  // namespace platform
