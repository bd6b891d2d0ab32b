// The support layer's hook slots, in one place: what the layers above have
// the support layer call (the wiring and the terminal console fill them).
#pragma once

#include <functional>
#include <string_view>

#include "support/caller_gone.h"
#include "support/fatal.h"
#include "support/runtime.h"

namespace support {

struct SupportHooks {
  CallerGoneQuery caller_gone = nullptr;                      // set_caller_gone_query
  std::function<void(std::string_view)> file_error_output;    // set_file_error_output
  FatalReporter fatal_reporter = nullptr;                     // set_fatal_reporter
  RuntimeErrorHandler runtime_error = nullptr;                // set_runtime_error_handler
  // Asked as each wait between two tries of a file begins (another node, or
  // a network volume, holding it): the door tells the caller of the wait.
  std::function<void()> file_retry_wait;
};

SupportHooks& support_hooks();

}  // namespace support
