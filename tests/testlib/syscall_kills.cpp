// The door under strace: its wrapper, its environment and the points read
// from a traced run.
#include "testlib/syscall_kills.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "testlib/pty_driver.h"
#include "testlib/sample_system.h"

namespace testlib {

namespace fs = std::filesystem;

namespace {

// The file system calls a kill may land on.
constexpr const char* kKillCalls =
    "write,pwrite64,writev,pwritev,pwritev2,fsync,fdatasync,sync_file_range,ftruncate,truncate,fallocate,"
    "rename,renameat,renameat2,unlink,unlinkat,link,linkat";
// Those whose first quoted argument is a path (the others' are data).  As
// strace's -P does, a call is taken to be on that path only: a rename is on
// the file renamed, not on the name it takes.
bool takes_paths(const std::string& call) {
  // The match is on the exact call name. A call missing from this list, such as write or pwrite64,
  // has quoted arguments that are data, and data that looked like a path would otherwise be
  // counted as one.
  static const char* const named[] = {"rename", "renameat", "renameat2", "unlink", "unlinkat",
                                      "truncate", "link", "linkat"};
  return std::find(std::begin(named), std::end(named), call) != std::end(named);
}
// These calls take a descriptor and no name, so their path comes from what -yy prints. kill_points
// lets a directory count for these calls alone.
bool is_sync(const std::string& call) { return call == "fsync" || call == "fdatasync" || call == "sync_file_range"; }

// Order matters here: the process id and the copies are written before strace attaches, so they
// never show up in the trace. The loop then holds back the exec until TracerPid is nonzero, or the
// door's first calls could run untraced and the counts would shift between runs. If strace dies
// first, the script ends with 125 instead of running the door.
const char kWrapper[] = R"sh(#!/bin/bash
# The door under strace: strace attaches to this shell, which then becomes
# the door (exec keeps the process id), so names holding the door's process
# id can be traced.  KILL_SYS the system directory, KILL_SIDE where the
# process id, the files of KILL_KEEP as they were and strace's words go,
# KILL_STRACE strace's options with %PID% for the process id.
set -u
side=$KILL_SIDE
echo $$ > "$side/pid"
for f in $KILL_KEEP; do cp "$KILL_SYS/$f" "$side/${f//\//_}.before" 2>/dev/null; done
read -ra opts <<< "${KILL_STRACE//%PID%/$$}"
strace -f "${opts[@]}" -p $$ < /dev/null > /dev/null 2> "$side/strace.err" &
tracer=$!
traced() {
  local key value
  while read -r key value; do
    if [ "$key" = TracerPid: ]; then [ "$value" != 0 ]; return; fi
  done < /proc/$$/status
  return 1
}
until traced; do
  kill -0 $tracer 2> /dev/null || { echo "strace did not attach: $(cat "$side/strace.err")" >&2; exit 125; }
  sleep 0.01
done
exec @DOOR@ "$@"
)sh";

// The wrapper splits these words again at blanks, so a name with a space in it would become two
// files.
std::string joined(const std::vector<std::string>& words) {
  std::string out;
  for (const auto& w : words) out += (out.empty() ? "" : " ") + w;
  return out;
}

// All four variables are set even when a value is empty, because the wrapper runs under "set -u"
// and would stop at an unset one.
std::vector<std::string> run_env(const std::string& sys, const std::string& side, const std::vector<std::string>& keep,
                                 const std::string& strace_options) {
  return {"KILL_SYS=" + sys, "KILL_SIDE=" + side, "KILL_KEEP=" + joined(keep), "KILL_STRACE=" + strace_options};
}

// One call of the trace: its name and the paths it names.
struct TracedCall {
  std::string pid, name, line;
  std::vector<std::string> paths;
};

// "PID name(args) = result", or its first half when another process's call
// came between ("<unfinished ...>"); resumptions, signals and exits give false.
bool parse_call(const std::string& line, TracedCall& c) {
  // A line without a space, or one starting with a space, has no process id to take.
  std::size_t sp = line.find(' ');
  if (sp == std::string::npos || sp == 0) return false;
  c.pid = line.substr(0, sp);
  // Leaves sp on the last blank before the name: in "12   write(" it moves from 2 to 4, and
  // line[sp + 1] is the "w".
  sp = line.find_first_not_of(' ', sp) - 1;  // strace pads the process id
  std::size_t open = line.find('(', sp);
  // The first character tells the other lines apart: "<... write resumed>", "--- SIGCHLD" and "+++
  // exited". Dropping resumptions keeps a split call from counting twice.
  if (open == std::string::npos || line[sp + 1] == '<' || line[sp + 1] == '-' || line[sp + 1] == '+') return false;
  c.name = line.substr(sp + 1, open - sp - 1);
  c.line = line;
  c.paths.clear();
  const bool strings_are_paths = takes_paths(c.name);
  bool named_one = false;
  // Counts open angle brackets, so a ")" inside a descriptor's details does not end the arguments.
  // In "0</dev/pts/0<char 136:0>>" the path is taken at depth 0 and the inner bracket, at depth 1,
  // is passed over.
  int depth = 0;
  for (std::size_t i = open + 1; i < line.size(); ++i) {
    const char ch = line[i];
    if (ch == '"') {
      std::string s;
      // An escaped character loses its backslash and is kept, so an escaped quote does not end the
      // string.
      for (++i; i < line.size() && line[i] != '"'; ++i) s += line[i] == '\\' && i + 1 < line.size() ? line[++i] : line[i];
      if (strings_are_paths && !named_one) c.paths.push_back(s);
      named_one = named_one || strings_are_paths;
    } else if (ch == '<') {
      // A descriptor's path (-yy), possibly with more details in brackets.
      std::size_t end = line.find_first_of("<>", i + 1);
      // The leading slash leaves out descriptors without a file, such as sockets and pipes.
      if (depth == 0 && end != std::string::npos && line[i + 1] == '/') {
        std::string p = line.substr(i + 1, end - i - 1);
        const std::string deleted = " (deleted)";
        // A descriptor still open on an unlinked file shows this suffix; without cutting it, later
        // calls would be counted under a different path.
        if (p.size() > deleted.size() && p.ends_with(deleted)) p.resize(p.size() - deleted.size());
        c.paths.push_back(p);
      }
      ++depth;
    } else if (ch == '>' && depth > 0) {
      --depth;
    } else if (ch == ')' && depth == 0) {
      // What follows the arguments is the result, and nothing in it may count as a path.
      break;
    }
  }
  return true;
}

// Makes a temporary file's name the same from run to run: with process id 123, "/s/MSGS.123"
// becomes "/s/MSGS.%PID%". The directory part stays as it is, and the wrapper puts the new run's
// id back in.
std::string with_pid_marked(const std::string& path, const std::string& pid) {
  const fs::path p(path);
  std::string name = p.filename().string();
  // The last one: the name may hold the same digits elsewhere (a host name).
  if (std::size_t at = name.rfind(pid); !pid.empty() && at != std::string::npos) name.replace(at, pid.size(), "%PID%");
  return (p.parent_path() / name).string();
}

}  // namespace

std::string write_strace_door(const std::string& dir) {
  std::string script = kWrapper;
  // The path lands unquoted in the exec line, so it must hold no blanks or shell characters.
  script.replace(script.find("@DOOR@"), 6, vardelo_path());
  const std::string path = dir + "/strace-door";
  write_file_bytes(path, script);
  fs::permissions(path, fs::perms::owner_all);
  return path;
}

std::vector<std::string> traced_run_env(const std::string& sys, const std::string& side,
                                        const std::vector<std::string>& keep) {
  // parse_call depends on -yy, since writes and syncs name their file by descriptor alone.
  return run_env(sys, side, keep, std::string("-q -yy -o ") + side + "/trace -e trace=" + kKillCalls);
}

std::vector<std::string> kill_run_env(const std::string& sys, const std::string& side,
                                      const std::vector<std::string>& keep, const KillPoint& point) {
  // For the third write this gives "inject=write:signal=SIGKILL:when=3". With -P the count runs
  // over calls on that path alone, which is how kill_points numbers them, starting at 1.
  return run_env(sys, side, keep,
                 "-qq -o /dev/null -e trace=" + point.syscall + " -P " + point.path + " -e inject=" + point.syscall +
                     ":signal=SIGKILL:when=" + std::to_string(point.nth));
}

std::string door_pid(const std::string& side) {
  std::string pid = read_file_bytes(side + "/pid");
  while (!pid.empty() && (pid.back() == '\n' || pid.back() == ' ')) pid.pop_back();
  return pid;
}

// Reads the whole trace again every 10 ms. The clock is looked at after a scan, so even a timeout
// of 0 gets one look.
bool wait_for_trace_end(const std::string& side, int timeout_ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    const std::string pid = door_pid(side);
    std::istringstream trace(read_file_bytes(side + "/trace"));
    for (std::string line; !pid.empty() && std::getline(trace, line);) {
      std::istringstream words(line);
      std::string who, mark, what;
      // Matches "4711 +++ exited with 0 +++". The process id must be the door's, because strace -f
      // also reports the ends of its children.
      if (words >> who >> mark >> what && who == pid && mark == "+++" && (what == "exited" || what == "killed"))
        return true;
    }
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::vector<KillPoint> kill_points(const std::string& side, const std::vector<std::string>& files) {
  const std::string pid = door_pid(side);
  std::istringstream trace(read_file_bytes(side + "/trace"));
  // Keyed the way strace counts for a kill run, with temporary names already marked, so a number
  // found here means the same call there.
  std::map<std::pair<std::string, std::string>, int> seen;  // (path, call) -> calls so far
  std::vector<KillPoint> points;
  TracedCall c;
  for (std::string line; std::getline(trace, line);) {
    if (!parse_call(line, c) || c.pid != pid) continue;
    // What this call touches, best first: a file itself, one of its
    // temporary files, its directory.
    struct Touched {
      int rank;
      std::string path, file;
      // Compares rank first, then path, then file, so the sort below puts the best match in front
      // and is the same for equal traces.
      auto operator<=>(const Touched&) const = default;
    };
    std::vector<Touched> touched;
    for (const std::string& p : c.paths) {
      const fs::path path(p);
      const std::string name = path.filename().string();
      // An exact match ends the search for this path; a listed file whose name contains another's
      // is thus never taken for a temporary file.
      if (std::find(files.begin(), files.end(), p) != files.end()) {
        touched.push_back({0, p, p});
        continue;
      }
      // With MSGS and MSGS.IDX both listed, "MSGS.IDX.123" holds both names and goes to MSGS.IDX.
      std::string owner;  // of a temporary file: the longest name it holds
      for (const std::string& f : files) {
        const fs::path file(f);
        if (path.parent_path() == file.parent_path() && name.find(file.filename().string()) != std::string::npos &&
            f.size() > owner.size())
          owner = f;
        // A directory is entered once for each listed file in it; the set below folds these into
        // one.
        if (p == file.parent_path().string() && is_sync(c.name)) touched.push_back({2, p, f});
      }
      if (!owner.empty()) touched.push_back({1, with_pid_marked(p, pid), owner});
    }
    std::sort(touched.begin(), touched.end());
    std::set<std::string> counted;
    for (const Touched& t : touched) {
      // A path named twice in one call counts once, as it is one call to strace.
      if (!counted.insert(t.path).second) continue;
      // Counters go up for all paths touched, though the best one alone yields a point. A later
      // call on another of them then has the number strace will reach.
      const int nth = ++seen[{t.path, c.name}];
      if (counted.size() == 1) points.push_back({t.file, t.path, c.name, nth, c.line});
    }
  }
  return points;
}

std::string point_name(const KillPoint& point, const std::string& sys) {
  std::string p = point.path;
  // A path outside the system directory stays whole.
  if (p.starts_with(sys + "/")) p.erase(0, sys.size() + 1);
  return p + " " + point.syscall + " #" + std::to_string(point.nth);
}

}  // namespace testlib
