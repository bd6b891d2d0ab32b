// The running program's own full path (what DOS reports for the program).
#pragma once

#include <string>

namespace platform {

// The executable's absolute path; "" when the system does not say.
std::string program_path();

}  // namespace platform
