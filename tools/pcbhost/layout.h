// Where the sample system built by `pcbhost init DIR` keeps its files: each file's
// DOS name (as PCBOARD.DAT and the conference configuration spell it) and its path
// relative to DIR.
//
// The host's files name each other with DOS names on drive C:, and the door is run
// with KELDRIVES=C=DIR, so C:\ is DIR.  Host paths would not do: the conference
// table keeps at most 31 characters of a message file path and a temporary DIR
// alone can be longer than that, while "C:\MAIN\MSGS" always fits.  It also runs
// the door's DOS-name layer the way a real installation does.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pcbhost::layout {

// One file (or directory) of the sample system.
struct Place {
  std::string_view dos;  // as the host's files name it (drive C: is DIR)
  std::string_view rel;  // relative to DIR, '/' separated; "" is DIR itself
};

inline constexpr char kDrive = 'C';

// System directory of node 1 (the door's SYSTEM_DIR): PCBOARD.DAT and PCBOARD.SYS.
inline constexpr Place kPcboardDat{"C:\\PCBOARD.DAT", "PCBOARD.DAT"};
inline constexpr Place kPcboardSys{"C:\\PCBOARD.SYS", "PCBOARD.SYS"};

// The host's shared files.
inline constexpr Place kMainDir{"C:\\MAIN", "MAIN"};
inline constexpr Place kUsers{"C:\\MAIN\\USERS", "MAIN/USERS"};
inline constexpr Place kUserIndexDir{"C:\\MAIN\\", "MAIN"};  // PCBNDX.A ... PCBNDX.Z
inline constexpr Place kConfConfig{"C:\\MAIN\\CNAMES", "MAIN/CNAMES"};
inline constexpr Place kMainMsgs{"C:\\MAIN\\MSGS", "MAIN/MSGS"};
inline constexpr Place kMainMsgsIndex{"C:\\MAIN\\MSGS.NDX", "MAIN/MSGS.NDX"};
// The callers log; on this multi-node system each node appends its number.
inline constexpr Place kCallersLog{"C:\\MAIN\\CALLER", "MAIN/CALLER"};
inline constexpr Place kNodeStatus{"C:\\MAIN\\USERNET.DAT", "MAIN/USERNET.DAT"};
// The door toolkit's own shared files (named through the EXTUSER and CONFINFO
// environment variables, so every node finds the same ones).
inline constexpr Place kExtUser{"C:\\MAIN\\EXTUSER", "MAIN/EXTUSER"};
inline constexpr Place kConfInfo{"C:\\MAIN\\CONFINFO", "MAIN/CONFINFO"};

// Display files (plain and graphics "G" variants) and the host's help directory.
inline constexpr Place kGenDir{"C:\\GEN\\", "GEN"};
inline constexpr Place kOpeningScreen{"C:\\GEN\\WELCOME", "GEN/WELCOME"};
inline constexpr Place kOpeningScreenG{"C:\\GEN\\WELCOMEG", "GEN/WELCOMEG"};
inline constexpr Place kLogoffScreen{"C:\\GEN\\LOGOFF", "GEN/LOGOFF"};
inline constexpr Place kLogoffScreenG{"C:\\GEN\\LOGOFFG", "GEN/LOGOFFG"};

// The door's directory: its configuration file, and the help files it opens by
// bare name (KELMORE, KELENTR, KELVIS, KELCHAT...), since the door runs with this directory
// as its current directory.
inline constexpr Place kDoorDir{"C:\\DOOR", "DOOR"};
inline constexpr Place kDoorConfig{"C:\\DOOR\\VARDELO.CFG", "DOOR/VARDELO.CFG"};
inline constexpr Place kHelpMore{"C:\\DOOR\\KELMORE", "DOOR/KELMORE"};
inline constexpr Place kHelpEntry{"C:\\DOOR\\KELENTR", "DOOR/KELENTR"};
inline constexpr Place kHelpVisual{"C:\\DOOR\\KELVIS", "DOOR/KELVIS"};
// Screens of the sysop's chat, a chat request from another node, and F8.
inline constexpr Place kChatScreen{"C:\\DOOR\\KELCHAT", "DOOR/KELCHAT"};
inline constexpr Place kRequestScreen{"C:\\DOOR\\KELREQ", "DOOR/KELREQ"};
inline constexpr Place kDumpScreen{"C:\\DOOR\\KELDUMP", "DOOR/KELDUMP"};

// The conferences of the sample system, in the order of the conference
// configuration (conference n is block n).
struct SampleConference {
  std::uint16_t number;
  std::string_view name;  // at most 10 characters
  Place msgs;             // message file; its index is the same name + ".NDX"
  bool is_public;
};
inline constexpr SampleConference kConferences[] = {
    {0, "Main Board", {"C:\\MAIN\\MSGS", "MAIN/MSGS"}, true},
    {1, "Support", {"C:\\SUPPORT\\MSGS", "SUPPORT/MSGS"}, true},
    {2, "Sysops", {"C:\\SYSOPS\\MSGS", "SYSOPS/MSGS"}, false},
};
inline constexpr int kConferenceCount = 3;

// DIR + "/" + rel.
inline std::string host_path(std::string_view dir, std::string_view rel) {
  std::string out(dir);
  if (rel.empty()) return out;
  if (out.empty() || out.back() != '/') out += '/';
  out += rel;
  return out;
}
inline std::string host_path(std::string_view dir, const Place& p) { return host_path(dir, p.rel); }

// The index file of a message file: the same name with ".NDX" appended.
inline std::string index_path(std::string_view msgs_host_path) {
  return std::string(msgs_host_path) + ".NDX";
}

// Node n's system directory relative to DIR: node 1 uses DIR itself; other nodes
// get DIR/NODEn with their own PCBOARD.DAT (node number line) and PCBOARD.SYS.
inline std::string node_system_rel(int node) {
  return node <= 1 ? std::string() : "NODE" + std::to_string(node);
}

// Node n's callers log relative to DIR (the log name plus the node number).
inline std::string callers_log_rel(int node) {
  return std::string(kCallersLog.rel) + std::to_string(node < 1 ? 1 : node);
}

// The KELDRIVES value that maps drive C: to DIR.
inline std::string keldrives(std::string_view dir) {
  return std::string(1, kDrive) + "=" + std::string(dir);
}

}  // namespace pcbhost::layout
