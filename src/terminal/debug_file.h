// The debug copy: every emitted text also appended to the debug file (named
// by CAPFILE, else DEBUG[node].OUT) while the copy is armed and the file open.
#pragma once

#include <string_view>

namespace terminal {

// Opens the debug file for appending; a failure switches debug_copy off.
void open_debug_file();
// Closes it, switches debug_copy off and gives the diagnostic channel back to
// the local screen.
void close_debug_file();
bool debug_file_open();
// Appends (only while open).
void debug_write(std::string_view s);

}  // namespace terminal
