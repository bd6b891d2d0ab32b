// The door's own per-call files: their names, fixed when the session starts, and
// the command file through which an external program hands over the next command.
#pragma once

#include <string>
#include <string_view>

#include "support/shortstr.h"

namespace hostfiles {

struct DoorFileNames {
  support::ShortStr<50> user_number;      // N: decimal text of USERS offset 394
  support::ShortStr<50> scratch_archive;  // N + archive extension ($SCRATCH$)
  support::ShortStr<50> result_file;      // $DOOR.RES in the root of the current drive
  support::ShortStr<50> mail_archive;     // N + archive extension ($MAIL$)
  support::ShortStr<50> capture_file;     // N.TXT in the root of the current drive
  std::string command_file;               // $DOOR.CMD in the system directory (a host path whole)
  std::string debug_file;                 // CAPFILE (whole), else DEBUG[node].OUT
};

DoorFileNames& door_files();
void reset_door_files();

// Computes the names in their order (after the user record is loaded); the
// command file is in system_dir.
void set_door_file_names(std::string_view system_dir);

// The first line of $DOOR.CMD in system_dir, which is deleted; empty when
// there is none.
support::Str255 read_door_command(std::string_view system_dir);

}  // namespace hostfiles
