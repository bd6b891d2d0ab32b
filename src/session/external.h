// Running an external program through the command interpreter (COMSPEC,
// /bin/sh by default) with the caller's line and records handed over to it
// and taken back afterwards.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/shortstr.h"

namespace session {

// The command as the interpreter gets it and as the sysop sees it.
struct ShellCommand {
  std::string shell;  // COMSPEC -c takes this, with "${1}"... in place of the values
  std::string shown;  // the same with the values written in: what the length rule and the log see
  std::vector<std::string> args;  // the values: positional parameters 1, 2, ...
};

// One word for the shell whatever it holds: single quotes, ' as '\''.  A NUL
// cannot travel in an argument and is dropped.
std::string shell_quote(std::string_view text);

// A command line of 126 characters or more is reported and emptied, so
// nothing runs.
void check_command_length(support::Str255& line);

// The sysop's command text stays as written, except that each token with a
// value (@USER@, $2$, $PLAY$...) becomes a reference to a positional
// parameter holding the value, quoted to suit where it stands (bare, inside
// the sysop's double quotes, inside his single quotes), and each
// blank-separated word of caller_text (what a caller typed) is appended the
// same way.  The interpreter never parses a value, so nothing a caller
// controls can add commands, redirections or substitutions.  A token whose
// first character the sysop escaped with a backslash stays literal.
ShellCommand build_shell_command(std::string_view sysop_text, std::string_view caller_text);

// The interpreter: COMSPEC when set and not empty, else /bin/sh.
std::string comspec();

// Runs the command (the DOS form "/e:1000 /c COMMAND" becomes COMSPEC -c
// COMMAND).  A parameter text of 126 characters or more is reported and not
// run.  Unless NOSAVE is set, the user and host records are written and the
// line is closed before, and the line reopened and both records read again
// after.  Then the next command comes from $DOOR.CMD, the status area is
// redrawn and $DOOR.RES is shown.  Returns false when nothing ran.
bool run_external(std::string_view command, std::string_view caller_text = {});

// Runs a script file of the system (a DOS name, such as the logoff batch) as
// COMSPEC SCRIPT, with the same hand-over as run_external.
bool run_external_script(std::string_view dos_name);

}  // namespace session
