// The pieces of `pcbhost call` its files share: how the door is run, the
// state of the files before it ran and the report of what changed, and the
// bridge of the caller's line.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "call.h"

namespace pcbhost {

// A file's bytes; "" when it is missing or not a regular file.
std::string read_all(const std::string& path);
std::uintmax_t size_of(const std::string& path);  // 0 when missing
std::string absolute(const std::string& dir);

// Writes all n bytes to fd, waiting while it is full; false when it fails.
bool write_all(int fd, const char* p, std::size_t n);

// What the door is run with.
struct DoorRun {
  std::string program;
  std::vector<std::string> args;  // argv[1..]
  std::vector<std::string> env;   // NAME=VALUE added to ours
  std::string cwd;
};
// comm: the caller's line (KELCOMM), empty for none.
DoorRun door_run(const std::string& dir, const std::string& sysdir, const CallOptions& o,
                 const std::string& comm);

// What a report compares: the state of the files before the door ran.
struct Snapshot {
  std::string host_record;
  // The USERS records the report follows: the one PCBOARD.SYS names, and the
  // caller's own when that is another (--record).
  std::vector<std::pair<int, std::string>> user_records;
  std::uintmax_t msgs_size = 0;
  std::uintmax_t log_size = 0;
  bool end_pcb = false, event_bat = false, door_bat = false;
};
Snapshot take_snapshot(const std::string& dir, const std::string& sysdir, const CallOptions& o,
                       int user_number);
// console_out: the file that holds the door's local screen, "" for none.
void report(const std::string& dir, const std::string& sysdir, const CallOptions& o,
            const Snapshot& before, const std::string& console_out);

// Runs the door: at the console (pcbhost only waits), or with its line
// bridged to the person's terminal until it ends.  The wait status in
// status; 0, or 127 (said why) when it could not be run.
int run_door(const std::string& dir, const std::string& sysdir, const CallOptions& o,
             bool at_console, const std::string& console_out, int& status);

}  // namespace pcbhost
