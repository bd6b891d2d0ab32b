// The door configuration file: three lines (the serial driver, the opening
// screen, the start action), read by the main program and the setup check.
#pragma once

#include <string>

#include "support/shortstr.h"

namespace session {

struct DoorConfig {
  support::ShortStr<64> driver;
  std::string opening_screen;  // whole: a cut name would show another file
  support::Str255 start_action;
  // The start action asks for a comment to the sysop.
  bool comment() const { return !start_action.empty() && start_action[0] == 'M'; }
};

// Reads the file named by config_file_name; missing lines read as empty.
// 0, or the error of the open when the file cannot be opened.  The file is
// read once: later calls give the lines the first read found.
int read_door_config(DoorConfig& c);

}  // namespace session
