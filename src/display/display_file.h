// Display files in their first form: the graphics variant when the caller has
// ANSI, else the plain file, each line expanded and shown.
#pragma once

#include <string_view>

namespace display {

// Shows a display file of the given kind (1 ordinary); nothing when the name
// is empty, no variant exists, or output is stopped.
void show_display_file(std::string_view name, int kind);
void show_file(std::string_view name);
void show_help(std::string_view name);

}  // namespace display
