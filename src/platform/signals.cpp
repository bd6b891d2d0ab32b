// Signal handling of the door process.
#include "platform/signals.h"

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <ucontext.h>
#include <unistd.h>

#include <exception>
#include <initializer_list>

namespace platform {

namespace {

FaultHandler g_handler = nullptr;
volatile sig_atomic_t g_in_fault = 0;
alignas(16) char g_alt_stack[64 * 1024];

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

void on_fault(int sig, siginfo_t* info, void* context) {
  if (g_in_fault || !g_handler) _exit(99);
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
  g_handler(code, fault_pc(context, info));
  _exit(99);
}

void on_terminate() {
  if (g_in_fault || !g_handler) _exit(99);
  g_in_fault = 1;
  g_handler(kFaultException, 0);
  _exit(99);
}

}  // namespace

void install_fault_handlers(FaultHandler handler) {
  g_handler = handler;
  stack_t ss{};
  ss.ss_sp = g_alt_stack;
  ss.ss_size = sizeof g_alt_stack;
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

void exit_now(int code) {
  fflush(nullptr);
  _exit(code);
}

}  // namespace platform
