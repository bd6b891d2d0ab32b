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
};

SupportHooks& support_hooks();

}  // namespace support
