// The DOS-name layer: turns the DOS names found in the host's files
// (C:\PCB\MAIN\MSGS) into host paths, matching every component without case.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct DosPath {
  std::string path;  // the host path (valid when error is 0; as far as it got otherwise)
  int error = 0;     // 0, or DOS error 3 (unmapped drive, missing directory)
  std::string why;   // for an error: "drive D: is not mapped", "no directory /srv/pcb/MAIN"
  bool drive = false;  // the name began with a drive letter
  bool exists = false;  // something is there under the path (as the lookup saw it)
  // The whole path was looked at as it stands: a file or directory is there,
  // through any links (never a link to nothing).
  bool target_there = false;
};

// `\` and `/` separate; "X:" looks the letter up in KELDRIVES ("C=/srv/pcb;
// D=/mnt/cdrom"), an unmapped letter is error 3; "\NAME" starts at the root of
// the current drive; a name beginning with "/" is a host path (still matched
// without case); anything else is relative to the current directory.  Every
// existing component is matched case-insensitively; a last component that
// does not exist is kept as written (a file about to be created); a missing
// directory on the way is error 3.  "." and ".." work as in DOS and never
// climb above the drive's root.
DosPath dos_path(std::string_view name);

// KELDRIVES as the sysop wrote it, for reports: "KELDRIVES=C=/srv/pcb", or
// "KELDRIVES is not set"; items that are not LETTER=DIRECTORY are named.
std::string keldrives_text();

// The root directory of the current drive: the directory mapped to the drive
// holding the current directory, or without KELDRIVES (or when no mapping
// holds it) the directory the door was started in.
std::string root_of_current_drive();

// Takes the drive letters from `keldrives` (KELDRIVES's value; nothing: no
// letter is mapped) and the start directory from the current directory
// (start-up calls it once; tests call it after changing either).  Before the
// first call no letter is mapped.
void dos_names_reset(std::optional<std::string> keldrives);

}  // namespace platform
