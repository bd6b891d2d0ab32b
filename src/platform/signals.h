// Process signals: the faults that take the run-time error road, Ctrl-Break
// (SIGINT) that does nothing, SIGPIPE ignored (EPIPE is a lost carrier),
// SIGHUP and SIGTERM as a hang-up, and the terminal given back on every
// signal that ends the process.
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

// Where the faults go once install_fault_handlers has run (the wiring sets
// the session's report); nullptr: a fault ends the process with exit code 99.
void set_fault_handler(FaultHandler handler);
// SIGFPE, SIGSEGV, SIGBUS and SIGILL go to the fault handler; an uncaught
// exception too (code kFaultException, address 0).  A second fault while the
// handler runs ends the process with exit code 99 at once, after
// console_emergency_restore.
void install_fault_handlers();
// SIGTERM, SIGHUP, SIGINT, SIGQUIT and SIGABRT, where they would end the
// process, first run console_emergency_restore and then end it as the signal
// would have.  Dispositions already set (ignored, or a handler such as the
// lost-carrier flag on SIGHUP) are left alone, and later ones replace this.
// Run by the terminal console when it opens, before ncurses would install
// handlers of its own.  Idempotent.
void install_termination_restore();
// SIGINT from the console does nothing; SIGPIPE is ignored.
void install_break_handling();

// SIGHUP and SIGTERM are the caller hanging up (a host's way of saying so,
// on every kind of line): the handlers only set a flag that every carrier
// test reads, so the door ends as on a lost carrier.  A second SIGTERM ends
// the process at once, the terminal given back first.  Also ignores SIGPIPE,
// so a closed peer shows up as EPIPE.  Idempotent.
void install_hangup_signals();
bool hangup_seen();
void clear_hangup_for_tests();

// Ends the process now with the code, without running exit handlers.
[[noreturn]] void exit_now(int code);
// A harness that runs the door many times in one process (the fuzzers) turns
// the end of the process into a return: the hook is called first and is
// expected to leave by an exception; if it returns, the process ends as usual.
using ExitHook = void (*)(int code);
void set_exit_hook(ExitHook hook);

}  // namespace platform
