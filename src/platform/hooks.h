// The platform layer's hook slots, in one place: what the layers above
// have the platform call at its fixed points.
#pragma once

#include "platform/fs.h"
#include "platform/signals.h"

namespace platform {

struct PlatformHooks {
  void (*before_wait)() = nullptr;  // set_before_wait
  FsFaultHook fs_fault;             // set_fs_fault_hook
  FaultHandler fault = nullptr;     // set_fault_handler
  ExitHook exit = nullptr;          // set_exit_hook
};

PlatformHooks& platform_hooks();

}  // namespace platform
