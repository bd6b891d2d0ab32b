// The printer: port n of the system configuration is the file named by
// KELPRN (made when missing), else the device /dev/lp(n-1).  A printer that
// cannot be opened, or a write that fails, is the printer's time-out.
#pragma once

#include <string_view>

namespace terminal {

// Prints the text (the printer echo and the callers-log copy).  On a time-out
// printing stops, the host record's printer flag becomes " 0" and the echo is
// switched off.  Port 0 prints nothing.
void print_text(std::string_view text);
// Closes the printer (end of the process, tests).
void printer_close();

}  // namespace terminal
