// One call to the door: the door record, the caller's line bridged to the
// person's terminal, and the report of what the door left behind.  `prepare`
// writes only the door record and prints how to run the door.
#include "call.h"

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "call_parts.h"
#include "layout.h"

namespace pcbhost {

namespace fs = std::filesystem;
namespace L = layout;

std::string read_all(const std::string& path) {
  // A FIFO or device in a file's place would hold the report for ever.
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return {};
  std::ifstream f(path, std::ios::binary);
  std::ostringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

std::uintmax_t size_of(const std::string& path) {
  std::error_code ec;
  auto n = fs::file_size(path, ec);
  return ec ? 0 : n;
}

std::string absolute(const std::string& dir) {
  std::error_code ec;
  fs::path p = fs::absolute(dir, ec);
  return ec ? dir : p.lexically_normal().string();
}

namespace {

// Shell-quoted, for the commands `prepare` prints.
std::string shell_quoted(const std::string& s) {
  if (!s.empty() && s.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                        "0123456789_-./=:,+") == std::string::npos)
    return s;
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

int cmd_prepare(const std::string& dir_in, const CallOptions& o) {
  std::string dir = absolute(dir_in);
  HostRecord rec;
  std::string sysdir, err;
  if (!write_door_record(dir, o, rec, sysdir, err)) {
    std::fprintf(stderr, "pcbhost: %s\n", err.c_str());
    return 2;
  }
  std::printf("Wrote %s for %s.\nRun the door with:\n  %s\n", drop_file_path(sysdir, o).c_str(),
              std::string(rec.field_trimmed(sysrec::full_name, 25)).c_str(),
              door_command(dir, sysdir, o).c_str());
  return 0;
}

std::string door_command(const std::string& dir, const std::string& sysdir, const CallOptions& o) {
  DoorRun r = door_run(absolute(dir), absolute(sysdir), o, "");
  // Through env, which takes names a shell assignment cannot (PCB-G); NAME=VALUE
  // with only the value quoted.
  std::string line = "cd " + shell_quoted(r.cwd) + " && env";
  for (const auto& e : r.env) {
    std::size_t eq = e.find('=');
    line += " " + e.substr(0, eq + 1) + shell_quoted(e.substr(eq + 1));
  }
  line += " KELCOMM=stdio " + shell_quoted(r.program);
  for (const auto& a : r.args) line += " " + shell_quoted(a);
  return line;
}

int cmd_call(const std::string& dir_in, const CallOptions& o) {
  std::string dir = absolute(dir_in);
  HostRecord rec;
  std::string sysdir, err;
  if (!write_door_record(dir, o, rec, sysdir, err)) {
    std::fprintf(stderr, "pcbhost: %s\n", err.c_str());
    return 2;
  }
  int user_number = rec.u16(sysrec::user_number);
  const Snapshot before = take_snapshot(dir, sysdir, o, user_number);

  // A caller at the console (or a run without a host record) needs no line: the
  // door's console is the person's terminal and pcbhost only waits.
  const bool at_console = caller_at_console(o);
  const std::string console_out = L::host_path(dir, "DOOR/CONSOLE" + std::to_string(o.node) + ".OUT");
  int status = 0;
  if (int failed = run_door(dir, sysdir, o, at_console, console_out, status)) return failed;

  int code = 0;
  if (WIFEXITED(status)) {
    code = WEXITSTATUS(status);
    std::printf("\nThe door ended with exit code %d%s\n", code,
                code == 0 ? "" : code == 99 ? " (fatal error)" : "");
  } else if (WIFSIGNALED(status)) {
    code = 128 + WTERMSIG(status);
    std::printf("\nThe door was ended by signal %d\n", WTERMSIG(status));
  }
  report(dir, sysdir, o, before, o.console.empty() && !at_console ? console_out : "");
  std::fflush(stdout);
  return code;
}

}  // namespace pcbhost
