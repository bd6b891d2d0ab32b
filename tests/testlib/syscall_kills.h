// Kills of the whole door at its file system calls, from outside the binary:
// the door runs under strace, which sends it SIGKILL on entering the Nth call
// of one kind on one file.  Calls are counted per file (strace's -P), since
// the order of the door's other writes (the terminal, the logs) varies
// between runs.  A first, traced run of the same call finds the points.
#pragma once

#include <string>
#include <vector>

namespace testlib {

// One place to kill the door: the nth call `syscall` on `path`.  In `path`,
// "%PID%" stands for the door's process id (a temporary file's name).
struct KillPoint {
  std::string file;  // the file it belongs to (`path`, or the file of a temporary file or directory)
  std::string path;
  std::string syscall;
  int nth = 0;
  std::string traced;  // the call as the traced run showed it
};

// Writes `dir`/strace-door, a door for `pcbhost call --door`: it has strace
// attach to its own process, then becomes the door, so the door's process id
// is known before the door runs.  It keeps in the side directory (below) the
// door's process id ("pid") and the files listed in KILL_KEEP (paths below
// the system directory KILL_SYS) as they were before the door ran (name with
// "/" turned into "_", ".before" added).  Returns its path.
std::string write_strace_door(const std::string& dir);

// The environment of one run of that door: for the traced run (every call
// the kills may land on, with descriptor paths, into side/trace) and for a
// kill at `point`.
std::vector<std::string> traced_run_env(const std::string& sys, const std::string& side,
                                        const std::vector<std::string>& keep);
std::vector<std::string> kill_run_env(const std::string& sys, const std::string& side,
                                      const std::vector<std::string>& keep, const KillPoint& point);

// Waits until strace has written the traced run's end (the door's exit) to
// side/trace; false after `timeout_ms`.
bool wait_for_trace_end(const std::string& side, int timeout_ms = 20000);

// Every point of the traced run in `side` on the files `files` (absolute
// paths): the calls on each file, on its temporary files (a name in the same
// directory holding the file's name, the door's process id turned into
// "%PID%"), and the syncs of its directory.  A call is on the paths strace's
// -P takes it to be on: its descriptors' and the first path it names (a
// rename of a temporary file over the file is on the temporary file).  A
// call on two of them is one point.  In the order
// the door made them.
std::vector<KillPoint> kill_points(const std::string& side, const std::vector<std::string>& files);

// The name of a point in failure messages: "MSGS write #3".
std::string point_name(const KillPoint& point, const std::string& sys);

// The door's process id recorded in `side`, "" when none.
std::string door_pid(const std::string& side);

}  // namespace testlib
