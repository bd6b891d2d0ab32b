// Signal handling of the door process.
#include "platform/signals.h"

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <ucontext.h>
#include <unistd.h>

#include <exception>
#include <initializer_list>

#include "platform/curses.h"
#include "platform/hooks.h"

namespace platform {

namespace {

volatile sig_atomic_t g_hangup = 0;
volatile sig_atomic_t g_terminations = 0;
volatile sig_atomic_t g_in_fault = 0;

// What the process has set up for its signals, once.
struct SignalState {
  alignas(16) char alt_stack[64 * 1024];
  bool termination_restore_installed = false;
  bool hangup_signals_installed = false;
};
SignalState g_signals;

FaultHandler handler() { return platform_hooks().fault; }

unsigned long fault_pc(void* context, siginfo_t* info) {
  auto* uc = static_cast<ucontext_t*>(context);
#if defined(__x86_64__)
  return static_cast<unsigned long>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
  return static_cast<unsigned long>(uc->uc_mcontext.pc);
#else
  (void)uc;
  return reinterpret_cast<unsigned long>(info->si_addr);
#endif
}

// The process ends at once, the terminal given back first.
[[noreturn]] void die(int code) {
  console_emergency_restore();
  _exit(code);
}

void on_fault(int sig, siginfo_t* info, void* context) {
  if (g_in_fault || !handler()) die(99);
  g_in_fault = 1;
  int code = kFaultAccess;
  if (sig == SIGFPE) code = (info->si_code == FPE_INTDIV || info->si_code == FPE_FLTDIV) ? kFaultDivideByZero : kFaultFloat;
  else if (sig == SIGILL) code = kFaultIllegal;
  // Let a fault inside the report end the process instead of looping.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGFPE);
  sigaddset(&set, SIGSEGV);
  sigaddset(&set, SIGBUS);
  sigaddset(&set, SIGILL);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  handler()(code, fault_pc(context, info));
  die(99);
}

void on_terminate() {
  if (g_in_fault || !handler()) die(99);
  g_in_fault = 1;
  handler()(kFaultException, 0);
  die(99);
}

// A signal that ends the process: the terminal back as found, then the
// signal's own end (exit status, core dump) as if it had not been caught.
void on_termination(int sig) {
  console_emergency_restore();
  struct sigaction sa {};
  sa.sa_handler = SIG_DFL;
  sigemptyset(&sa.sa_mask);
  sigaction(sig, &sa, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
  _exit(128 + sig);
}

void on_hangup(int sig) {
  if (sig == SIGTERM) {
    if (g_terminations) on_termination(sig);  // the second one ends it now
    g_terminations = 1;
  }
  g_hangup = 1;
}

}  // namespace

void set_fault_handler(FaultHandler handler) { platform_hooks().fault = handler; }

void install_fault_handlers() {
  stack_t ss{};
  ss.ss_sp = g_signals.alt_stack;
  ss.ss_size = sizeof g_signals.alt_stack;
  sigaltstack(&ss, nullptr);
  struct sigaction sa{};
  sa.sa_sigaction = on_fault;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGFPE, SIGSEGV, SIGBUS, SIGILL}) sigaction(sig, &sa, nullptr);
  std::set_terminate(on_terminate);
}

void install_break_handling() {
  struct sigaction sa{};
  sa.sa_handler = SIG_IGN;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGPIPE, &sa, nullptr);
}

void install_termination_restore() {
  if (g_signals.termination_restore_installed) return;
  g_signals.termination_restore_installed = true;
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGABRT}) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) != 0) continue;
    // An inherited "ignore", and a handler the door set up, stay as they are.
    if (old.sa_handler != SIG_DFL) continue;
    struct sigaction sa {};
    sa.sa_handler = on_termination;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
  }
}

void install_hangup_signals() {
  if (g_signals.hangup_signals_installed) return;
  g_signals.hangup_signals_installed = true;
  struct sigaction sa {};
  sa.sa_handler = on_hangup;
  sigemptyset(&sa.sa_mask);
  // No SA_RESTART: a wait in poll() wakes up for it.
  sigaction(SIGHUP, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  struct sigaction ign {};
  ign.sa_handler = SIG_IGN;
  sigemptyset(&ign.sa_mask);
  sigaction(SIGPIPE, &ign, nullptr);
}

bool hangup_seen() { return g_hangup != 0; }

void clear_hangup_for_tests() {
  g_hangup = 0;
  g_terminations = 0;
}

void set_exit_hook(ExitHook hook) { platform_hooks().exit = hook; }

void exit_now(int code) {
  if (auto hook = platform_hooks().exit) hook(code);
  fflush(nullptr);
  _exit(code);
}

}  // namespace platform
