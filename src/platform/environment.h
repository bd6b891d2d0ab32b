// The process environment: the one place the door reads it (the settings
// table of support/settings.h reads every name it knows once, at start).
#pragma once

#include <optional>
#include <string>

namespace platform {

// The variable's value, or nothing when it is not set.
std::optional<std::string> environment_value(const char* name);

}  // namespace platform
