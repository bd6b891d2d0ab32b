// Where the file layer's one-line error reports go: the local screen from start-up, the debug file while it is open.
#pragma once

#include <functional>
#include <string_view>

namespace support {

// Writes one report line (a line end is added by the sink).
void file_error_output(std::string_view line);

// Points the reports at another sink; an empty function restores the default
// (standard output, which is the sysop's screen).
void set_file_error_output(std::function<void(std::string_view)> sink);
// The default: the line on standard output.
void standard_file_error_output(std::string_view line);

}  // namespace support
