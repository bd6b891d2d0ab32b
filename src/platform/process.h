// Running another program for the door (a logoff batch, a command a
// translation file maps): fork, exec with an argument list, wait.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Runs `program` (looked up in PATH when it has no "/") with `args` (args[0] is the program's own name) and waits for
// it.  Standard input, output and error are inherited, and so is `keep_fd`
// when it is above 2 (the caller's line when it is an inherited socket); the
// door's other descriptors are closed in the child.  Signal dispositions are
// the defaults in the child.  No shell is involved: each argument reaches the
// program as it is.  Returns the exit status, 128 + the signal number when the
// program was killed, or -1 when it could not be started.
int run_program(const std::string& program, const std::vector<std::string>& args, int keep_fd = -1);

}  // namespace platform
