// `vardelo --check CONFIG_FILE SYSTEM_DIR`: a setup read as a call would
// read it, before any caller does.  Every file a call reads is looked at
// (the door configuration, PCBOARD.DAT, USERS and its index, the conference
// configuration and CONFINFO, EXTUSER, the main message base, the node
// status file, the opening screen, the logoff screen, the help files and
// screens), and every file a call writes is asked whether it can be
// written; one line each: ok, warning or error, the name the door uses, the
// Linux path it came to, and why.  Nothing is changed, and no PCBOARD.SYS
// and no caller are needed.  With --build-confinfo a missing CONFINFO (and
// EXTUSER) is built as the first call would build it, so no caller waits.
#pragma once

#include <string>
#include <vector>

namespace session {

enum class CheckLevel { kOk, kWarning, kError };

struct CheckItem {
  CheckLevel level = CheckLevel::kOk;
  std::string what;  // "USERS", "opening screen", ...
  std::string name;  // the name the door uses ("" when there is none)
  std::string path;  // its Linux path ("" when the same as the name, or none)
  std::string why;
};

// The checks on the settings and the session state as init_modules leaves
// them for CONFIG_FILE and SYSTEM_DIR; builds CONFINFO when asked.
std::vector<CheckItem> check_setup(bool build_confinfo);

// One line of the report: "error    USERS C:\MAIN\USERS = /srv/pcb/MAIN/USERS: why".
std::string check_line(const CheckItem& item);

// The option's run: `args` after "--check" ("--build-confinfo" first, then
// CONFIG_FILE SYSTEM_DIR).  Prints the report on standard output; returns
// the exit code: 0 when a call would work, 1 when it would not, 2 for a
// wrong command line.
int run_setup_check(const std::vector<std::string>& args);

}  // namespace session
