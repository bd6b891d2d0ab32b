// `pcbhost call DIR ...`: one caller's visit to the door, as the host runs it,
// and `pcbhost prepare DIR ...`, which only writes the door record for it.
#pragma once

#include <string>
#include <vector>

#include "caller_line.h"
#include "records.h"

namespace pcbhost {

// What the person's terminal takes (KELCHARSET for the door).
enum class CallCharset {
  Cp437,  // the door sends code page 437; pcbhost shows it in UTF-8 on a UTF-8 terminal
  Utf8,   // the door sends UTF-8 itself: the person's terminal is UTF-8
  Auto,   // the door asks the person's terminal
};

// The forms of PCBOARD.SYS that hosts write.
enum class DropFile {
  Pcboard,  // 144 bytes, as pcbhost always wrote it
  Sync,     // 144 bytes, the time used so far as a negative count, connect speed "Telne"
  Icy,      // 148 bytes, time allowed 32767, DTE 57600, connect "Local" for every
            // caller, binary node and com port bytes, the password in the clear
  Wwiv,     // 144 bytes, WWIV 5.x's: the seconds left at 61 and 109, the total
            // minutes online at 52 and its "HH:MM" at 56, NUL-padded name and
            // connect speed ("3840" for 38400), language "Engl"
};

// A host's own process between the caller's telnet connection and the
// door's line.
enum class Relay {
  None,
  Wwiv,  // WWIV's STDIO door mode: the door on a pseudo-terminal, the caller's
         // bytes with IAC and two more dropped, LF as CR LF, CR NUL as it is
};

struct CallOptions {
  std::string user;          // name (any case) or record number; empty: record 2
  bool graphics = true;
  std::string speed = "38400";
  int minutes = 60;
  int seconds = 0;           // time left in seconds instead (0: the minutes)
  int total_minutes = 36000; // WWIV's form: the caller's minutes online over all calls
  bool local = false;        // the caller sits at the console ("Local" connect speed)
  bool has_mode = false;
  std::string mode;          // the door's third argument
  int node = 1;
  std::string door;          // the door program; default: vardelo beside pcbhost
  std::string console;       // a terminal for the door's local console
  bool hangup_at_eof = false;  // non-interactive: drop the line when input ends
  bool host_logoff = false;    // PCB-G for the door: the logoff is the host's
  LineKind line = LineKind::Pty;  // how the door's line is handed to it
  // The caller is a real telnet client on 127.0.0.1, the door's line the
  // socket it connected to (KELTELNET=on).
  bool telnet = false;
  // The caller is a real telnet client whose bytes a relay of the host's
  // kind passes to the door's pseudo-terminal (--line stdio by default).
  Relay relay = Relay::None;
  CallCharset charset = CallCharset::Cp437;
  bool charset_given = false;  // --charset on the command line
  // After the caller hangs up: SIGHUP at once, SIGTERM this many seconds
  // later, SIGKILL as long again after that, as a killing host does.  -1: a
  // patient host that waits a minute for the door before it ends it.
  int hangup_kill = -1;
  DropFile drop_file = DropFile::Pcboard;
  // A host with user numbers of its own: this record number goes into
  // PCBOARD.SYS with the --user name as given (any name, any case).  0: the
  // user's own record.
  int record = 0;
  // Where the host writes PCBOARD.SYS, when not in the node's system
  // directory ("%#" is the node number): the record is written and read
  // back there.
  std::string drop_at;
  // The door entry of a host: this command (words split at spaces; "%#" the
  // node number, "%H" the socket's descriptor) runs in place of the door's
  // own command line, and the door's settings are none of pcbhost's (a
  // host's entry has no environment field).
  std::string host_command;
  std::vector<std::string> door_args;  // after "--"
};

// The caller sits at the door's console (--local, or LOCAL as the door's last
// argument): no line, the person's terminal is the door's console.
inline bool caller_at_console(const CallOptions& o) {
  return o.local || (!o.door_args.empty() && o.door_args.back() == "LOCAL");
}

// Parses argv[first..argc) into o; false with a message in err.
bool parse_call_options(int argc, char** argv, int first, CallOptions& o, std::string& err);

// The caller's USERS record number for o.user, 0 when there is none.
int find_user_number(const std::string& dir, const std::string& user, UserRecord& rec,
                     std::string& err);

// Where the door record of the call is: o.drop_at, or PCBOARD.SYS in the
// node's system directory.
std::string drop_file_path(const std::string& sysdir, const CallOptions& o);

// Writes PCBOARD.SYS into node o.node's system directory (or o.drop_at) for the chosen user;
// fills the record written and the system directory used.
bool write_door_record(const std::string& dir, const CallOptions& o, HostRecord& written,
                       std::string& sysdir, std::string& err);

// The whole call; returns the door's exit code (or a code of pcbhost's own:
// 2 for bad use, 127 when the door cannot be run).
int cmd_call(const std::string& dir, const CallOptions& o);

// Only the door record, then how to run the door by hand.
int cmd_prepare(const std::string& dir, const CallOptions& o);

// The shell command (quoted, ready to paste) that runs the door for node
// o.node of the system in dir (system directory sysdir) with the caller on standard I/O.
std::string door_command(const std::string& dir, const std::string& sysdir, const CallOptions& o);

}  // namespace pcbhost
