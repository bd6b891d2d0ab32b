// One call to the door: the door record, the caller's line on a pseudo-terminal
// bridged to the person's terminal, and the report of what the door left behind.
#include "call.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "layout.h"
#include "msgbase/format.h"
#include "platform/curses_cp437.h"
#include "sample_system.h"

namespace pcbhost {

namespace fs = std::filesystem;
namespace L = layout;

namespace {

constexpr unsigned char kHangupKey = 0x1D;  // Ctrl-]: the person hangs up

bool parse_int(const std::string& s, int lo, int hi, int& out) {
  if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != std::string::npos)
    return false;
  int v = std::atoi(s.c_str());
  if (v < lo || v > hi) return false;
  out = v;
  return true;
}

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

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

std::string self_dir() {
  std::error_code ec;
  fs::path p = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string(".") : p.parent_path().string();
}

std::string absolute(const std::string& dir) {
  std::error_code ec;
  fs::path p = fs::absolute(dir, ec);
  return ec ? dir : p.lexically_normal().string();
}

}  // namespace

bool parse_call_options(int argc, char** argv, int first, CallOptions& o, std::string& err) {
  for (int i = first; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) {
        err = a + " needs a value";
        return false;
      }
      out = argv[++i];
      return true;
    };
    std::string v;
    if (a == "--") {
      for (++i; i < argc; ++i) o.door_args.push_back(argv[i]);
    } else if (a == "--user") {
      if (!value(o.user)) return false;
    } else if (a == "--graphics") {
      o.graphics = true;
    } else if (a == "--no-graphics") {
      o.graphics = false;
    } else if (a == "--speed") {
      int n = 0;
      if (!value(v) || !parse_int(v, 300, 99999, n)) {
        if (err.empty()) err = "--speed takes a line speed of 300 to 99999";
        return false;
      }
      o.speed = v;
    } else if (a == "--minutes") {
      if (!value(v) || !parse_int(v, 1, 32767, o.minutes)) {
        if (err.empty()) err = "--minutes takes 1 to 32767";
        return false;
      }
    } else if (a == "--local") {
      o.local = true;
    } else if (a == "--mode") {
      if (!value(o.mode)) return false;
      o.has_mode = true;
    } else if (a == "--node") {
      if (!value(v) || !parse_int(v, 1, 99, o.node)) {
        if (err.empty()) err = "--node takes 1 to 99";
        return false;
      }
    } else if (a == "--door") {
      if (!value(o.door)) return false;
    } else if (a == "--console") {
      if (!value(o.console)) return false;
    } else if (a == "--hangup-at-eof") {
      o.hangup_at_eof = true;
    } else if (a == "--host-logoff") {
      o.host_logoff = true;
    } else if (a == "--line") {
      if (!value(v) || !parse_line_kind(v, o.line)) {
        if (err.empty()) err = "--line takes pty, stdio or socket";
        return false;
      }
    } else if (a == "--drop-file") {
      if (!value(v) || (v != "pcboard" && v != "sync" && v != "icy")) {
        if (err.empty()) err = "--drop-file takes pcboard, sync or icy";
        return false;
      }
      o.drop_file = v == "sync" ? DropFile::Sync : v == "icy" ? DropFile::Icy : DropFile::Pcboard;
    } else if (a == "--record") {
      if (!value(v) || !parse_int(v, 1, 65535, o.record)) {
        if (err.empty()) err = "--record takes a user record number of 1 to 65535";
        return false;
      }
    } else if (a == "--hangup-kill") {
      if (!value(v) || !parse_int(v, 0, 3600, o.hangup_kill)) {
        if (err.empty()) err = "--hangup-kill takes 0 to 3600 seconds";
        return false;
      }
    } else {
      err = "unknown option " + a;
      return false;
    }
  }
  return true;
}

int find_user_number(const std::string& dir, const std::string& user, UserRecord& rec,
                     std::string& err) {
  std::string users = read_all(L::host_path(dir, L::kUsers));
  std::size_t count = users.size() / kUserRecordSize;
  if (count == 0) {
    err = "no users in " + L::host_path(dir, L::kUsers) + " (run pcbhost init first)";
    return 0;
  }
  auto load = [&](std::size_t n) {
    std::memcpy(rec.bytes.data(), users.data() + (n - 1) * kUserRecordSize, kUserRecordSize);
  };
  int number = 0;
  std::string want = user.empty() ? std::string("2") : user;
  if (parse_int(want, 1, 65535, number)) {
    if (static_cast<std::size_t>(number) > count) {
      err = "there is no user record " + want + " (" + std::to_string(count) + " users)";
      return 0;
    }
    load(static_cast<std::size_t>(number));
    return number;
  }
  want = upper(want);
  for (std::size_t n = 1; n <= count; ++n) {
    load(n);
    if (rec.field_trimmed(userrec::name, 25) == want) return static_cast<int>(n);
  }
  err = "no user named " + want;
  return 0;
}

namespace {

// The fields a host of each form writes its own way.
std::string drop_file_bytes(const HostRecord& rec, const CallOptions& o) {
  HostRecord r = rec;
  std::size_t size = rec.size;
  if (o.drop_file == DropFile::Sync) {
    r.set_i16(sysrec::minutes_used, -15);  // 15 minutes used today before the door
    r.set_field(sysrec::connect_speed, 5, "Telne");
  } else if (o.drop_file == DropFile::Icy) {
    r.set_field(sysrec::port_speed, 5, "57600");
    r.set_field(sysrec::connect_speed, 5, "Local");
    r.set_field(kHostField40, 12, "SECRET");
    r.set_u16(sysrec::time_allowed, 32767);
    r.set_u16(sysrec::minutes_left, 32767);
    r.set_u8(kHostNodeByte, static_cast<std::uint8_t>(o.node));
    r.set_u8(kHostComPortByte, 0x01);
    size += 4;  // a longer record, carried through by the door
  }
  std::string bytes(reinterpret_cast<const char*>(r.bytes.data()), r.size);
  bytes.resize(size, '\0');
  return bytes;
}

}  // namespace

bool write_door_record(const std::string& dir, const CallOptions& o, HostRecord& written,
                       std::string& sysdir, std::string& err) {
  UserRecord user;
  int number = find_user_number(dir, o.user, user, err);
  std::string name = number ? std::string(user.field_trimmed(userrec::name, 25)) : o.user;
  if (o.record > 0) {
    // The number is the host's; the name may be nobody's in USERS.
    if (number == 0 && !o.user.empty() && o.user.find_first_not_of("0123456789") != std::string::npos) {
      user.fill(' ');
      user.set_u8(userrec::last_conference, 0);
      user.set_u8(userrec::security, 10);
      err.clear();
    } else if (number == 0) {
      return false;
    }
    number = o.record;
    if (!o.user.empty()) name = o.user;
  }
  if (number == 0) return false;
  if (!ensure_node_dir(dir, o.node, sysdir, err)) return false;

  CallSettings s;
  s.user_number = static_cast<std::uint16_t>(number);
  s.full_name = name;
  s.graphics = o.graphics;
  s.connect_speed = o.local ? "Local" : o.speed;
  s.port_speed = "38400";
  s.minutes = o.minutes;
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  s.logon_minutes = tm.tm_hour * 60 + tm.tm_min;
  s.download_k = user.u8(userrec::security) >= 100 ? 32767 : 1024;
  std::uint8_t last = user.u8(userrec::last_conference);
  s.conference = last;
  s.conference_high = (last == 0 || last == 255) ? user.u16(userrec::conference_high) : 0;
  written = make_host_record(s);
  return write_file(L::host_path(sysdir, L::kPcboardSys), drop_file_bytes(written, o), err);
}

namespace {

// What the door is run with.
struct DoorRun {
  std::string program;
  std::vector<std::string> args;  // argv[1..]
  std::vector<std::string> env;   // NAME=VALUE added to ours
  std::string cwd;
};

DoorRun door_run(const std::string& dir, const std::string& sysdir, const CallOptions& o,
                 const std::string& comm) {
  DoorRun r;
  r.program = o.door.empty() ? self_dir() + "/vardelo" : o.door;
  // Host paths as a sysop types them, whatever their length.
  std::string cfg = L::host_path(dir, L::kDoorConfig);
  std::string sys = sysdir;
  r.args = {cfg, sys};
  if (o.has_mode) r.args.push_back(o.mode);
  r.args.insert(r.args.end(), o.door_args.begin(), o.door_args.end());
  r.env = {"KELDRIVES=" + L::keldrives(dir), "EXTUSER=" + std::string(L::kExtUser.dos),
           "CONFINFO=" + std::string(L::kConfInfo.dos)};
  if (!comm.empty()) r.env.push_back("KELCOMM=" + comm);
  if (o.console.empty() && !comm.empty()) r.env.push_back("KELCONSOLE=none");
  if (o.host_logoff) r.env.push_back("PCB-G=1");
  r.cwd = L::host_path(dir, L::kDoorDir);
  return r;
}

// Shell-quoted, for the commands `prepare` prints.
std::string shell_quoted(const std::string& s) {
  if (!s.empty() && s.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                        "0123456789_-./=:,+") == std::string::npos)
    return s;
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The files through which the door tells the host what to do next, in the
// node's system directory.
constexpr const char* kEndPcb = "ENDPCB";
constexpr const char* kEventBat = "EVENT.BAT";
constexpr const char* kDoorBat = "$DOOR.BAT";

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

bool exists_in(const std::string& sysdir, const char* name) {
  return access(L::host_path(sysdir, name).c_str(), F_OK) == 0;
}

// What the door left for the host, and what pcbhost, as the host, does with it.
void report_host_signals(const std::string& sysdir, const CallOptions& o, const Snapshot& before) {
  std::printf("Left for the host:\n");
  bool any = false;
  if (exists_in(sysdir, kEndPcb)) {
    any = true;
    if (before.end_pcb) {
      std::printf("  ENDPCB: there before the call; left as it is\n");
    } else {
      // A host ends after this caller and is started again without it.
      std::remove(L::host_path(sysdir, kEndPcb).c_str());
      std::printf("  ENDPCB: made by the door: the host ends after this caller (pcbhost, ending, removed it)\n");
    }
  }
  if (exists_in(sysdir, kEventBat) && !before.event_bat) {
    any = true;
    std::printf("  EVENT.BAT: EVENT.SYS moved there by the door: the host runs the scheduled event now"
                " (pcbhost runs no DOS batch files; it is left for you)\n");
  }
  if (before.door_bat && !exists_in(sysdir, kDoorBat)) {
    any = true;
    std::printf("  $DOOR.BAT: deleted by the door: the host does not start the door again\n");
  }
  if (o.host_logoff) {
    any = true;
    std::printf("  PCB-G was set: the door left the logoff to the host\n");
  }
  if (!any) std::printf("  nothing (no ENDPCB, no event, $DOOR.BAT as it was)\n");
}

std::string user_bytes(const std::string& dir, int number) {
  std::string users = read_all(L::host_path(dir, L::kUsers));
  std::size_t at = static_cast<std::size_t>(number - 1) * kUserRecordSize;
  return users.size() >= at + kUserRecordSize ? users.substr(at, kUserRecordSize) : std::string();
}

void report_messages(const std::string& dir, std::uintmax_t old_size) {
  std::string msgs = read_all(L::host_path(dir, L::kMainMsgs));
  if (msgs.size() <= old_size) {
    std::printf("Main message base: no new messages\n");
    return;
  }
  std::printf("Main message base: new messages\n");
  // New messages are appended after the old end; walk their headers.
  std::size_t rec = (old_size + msgbase::kBlockSize - 1) / msgbase::kBlockSize;
  if (rec == 0) rec = 1;
  std::size_t records = msgs.size() / msgbase::kBlockSize;
  while (rec < records) {
    const auto* p =
        reinterpret_cast<const std::uint8_t*>(msgs.data()) + rec * msgbase::kBlockSize;
    auto field = [&](std::size_t off) {
      return std::string(support::get_field_trimmed(p + off, msgbase::MsgHeader::kNameWidth));
    };
    std::printf("  #%d to %s from %s, subject \"%s\" (%d blocks)\n",
                get_mbf_single(p + msgbase::MsgHeader::kNumber),
                field(msgbase::MsgHeader::kTo).c_str(), field(msgbase::MsgHeader::kFrom).c_str(),
                field(msgbase::MsgHeader::kSubject).c_str(), p[msgbase::MsgHeader::kBlocks]);
    std::uint8_t blocks = p[msgbase::MsgHeader::kBlocks];
    rec += blocks ? blocks : 1;
  }
  std::printf("  ('pcbhost messages %s' shows them)\n", dir.c_str());
}

void report(const std::string& dir, const std::string& sysdir, const CallOptions& o,
            const Snapshot& before, const std::string& console_out) {
  std::string after = read_all(L::host_path(sysdir, L::kPcboardSys));
  std::printf("\nPCBOARD.SYS: %zu bytes written, %zu read back\n", before.host_record.size(),
              after.size());
  auto changes = describe_changes(host_record_fields(), before.host_record, after);
  if (after.size() >= kHostRecordSize) {
    bool blank = std::all_of(after.begin() + sysrec::logoff_blank_first,
                             after.begin() + sysrec::logoff_blank_last + 1,
                             [](char c) { return c == ' '; });
    if (blank) std::printf("  bytes 9-127 are blank: the door logged the caller off\n");
  }
  if (changes.empty()) std::printf("  no field changed\n");
  for (const auto& c : changes) std::printf("  %s\n", c.c_str());

  for (const auto& [number, bytes] : before.user_records) {
    auto user_changes = describe_changes(user_record_fields(), bytes, user_bytes(dir, number));
    std::printf("USERS record %d:%s\n", number, user_changes.empty() ? " unchanged" : "");
    for (const auto& c : user_changes) std::printf("  %s\n", c.c_str());
  }

  report_messages(dir, before.msgs_size);
  report_host_signals(sysdir, o, before);

  std::string log = read_all(L::host_path(dir, L::callers_log_rel(o.node)));
  if (log.size() > before.log_size) {
    std::printf("Callers log %s: new lines\n", L::callers_log_rel(o.node).c_str());
    std::istringstream in(log.substr(before.log_size));
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      std::printf("  |%s|\n", line.c_str());
    }
  } else {
    std::printf("Callers log %s: no new lines\n", L::callers_log_rel(o.node).c_str());
  }

  std::string status = read_all(L::host_path(dir, L::kNodeStatus));
  std::size_t at = static_cast<std::size_t>(o.node - 1) * 53;
  if (status.size() >= at + 53)
    std::printf("Node status record %d: |%s|\n", o.node, status.substr(at, 53).c_str());

  std::string out = read_all(console_out);
  if (!out.empty()) {
    std::printf("The door's local screen (standard output and errors):\n");
    std::fwrite(out.data(), 1, out.size(), stdout);
    if (out.back() != '\n') std::printf("\n");
  }
}

// ---- the bridge ----

int g_signal_pipe[2] = {-1, -1};

void on_signal(int sig) {
  int saved = errno;
  unsigned char b = static_cast<unsigned char>(sig);
  ssize_t n = write(g_signal_pipe[1], &b, 1);
  (void)n;
  errno = saved;
}

struct TermiosGuard {
  int fd = -1;
  termios saved{};
  bool active = false;
  void make_raw(int f) {
    if (tcgetattr(f, &saved) != 0) return;
    termios raw = saved;
    cfmakeraw(&raw);
    if (tcsetattr(f, TCSAFLUSH, &raw) == 0) {
      fd = f;
      active = true;
    }
  }
  void restore() {
    if (active) tcsetattr(fd, TCSAFLUSH, &saved);
    active = false;
  }
  ~TermiosGuard() { restore(); }
};

// The door speaks code page 437, as a BBS caller's terminal does.  A person at
// a UTF-8 terminal sees it translated; typed UTF-8 goes to the door as code
// page 437 (a character it has not becomes '?').
bool utf8_terminal() {
  for (const char* v : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* e = std::getenv(v);
    if (e && *e) {
      std::string s(e);
      for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return s.find("utf-8") != std::string::npos || s.find("utf8") != std::string::npos;
    }
  }
  return false;
}

std::string cp437_to_utf8(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (unsigned char c : in) {
    if (c < 0x80) out += static_cast<char>(c);
    else platform::append_utf8(out, platform::cp437_to_unicode(c));
  }
  return out;
}

// Decodes the complete UTF-8 sequences of pending + in; an incomplete one at
// the end stays in pending for the next read.
std::string utf8_to_cp437(std::string& pending, std::string_view in) {
  std::string all = pending + std::string(in);
  pending.clear();
  std::string out;
  for (std::size_t i = 0; i < all.size();) {
    unsigned char c = static_cast<unsigned char>(all[i]);
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0) { out += '?'; ++i; continue; }
    if (i + static_cast<std::size_t>(len) > all.size()) { pending = all.substr(i); break; }
    if (len == 1) { out += static_cast<char>(c); ++i; continue; }
    char32_t u = c & (0x7F >> len);
    bool ok = true;
    for (int k = 1; k < len; ++k) {
      unsigned char d = static_cast<unsigned char>(all[i + static_cast<std::size_t>(k)]);
      if ((d & 0xC0) != 0x80) { ok = false; break; }
      u = (u << 6) | (d & 0x3F);
    }
    if (!ok) { out += '?'; ++i; continue; }
    int b = platform::unicode_to_cp437(u);
    out += b < 0 ? '?' : static_cast<char>(b);
    i += static_cast<std::size_t>(len);
  }
  return out;
}

bool write_all_blocking(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        pollfd pf{fd, POLLOUT, 0};
        poll(&pf, 1, 1000);
        continue;
      }
      return false;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

// Waits up to ms for the child; true when it ended (status filled).
bool wait_child(pid_t pid, int& status, int ms) {
  for (int waited = 0;; waited += 100) {
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return true;
    if (r < 0 && errno != EINTR) return true;
    if (waited >= ms) return false;
    pollfd pf{g_signal_pipe[0], POLLIN, 0};
    poll(&pf, 1, 100);  // SIGCHLD wakes us early
    char drain[16];
    while (read(g_signal_pipe[0], drain, sizeof drain) > 0) {
    }
  }
}

// The door after the caller has hung up.  A killing host (seconds >= 0)
// sends SIGHUP at once, SIGTERM `seconds` later and SIGKILL as long again
// after that; a patient one gives the door a minute to log off, then ends it.
void end_after_hangup(pid_t pid, int& status, int seconds) {
  int first = 60 * 1000, then = 5000;
  if (seconds >= 0) {
    kill(pid, SIGHUP);
    first = then = seconds * 1000;
  }
  if (wait_child(pid, status, first)) return;
  std::fprintf(stderr, "[pcbhost: the door is still running: SIGTERM]\r\n");
  kill(pid, SIGTERM);
  if (wait_child(pid, status, then)) return;
  std::fprintf(stderr, "[pcbhost: the door is still running: SIGKILL]\r\n");
  kill(pid, SIGKILL);
  while (!wait_child(pid, status, 5000)) {
  }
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
  std::printf("Wrote %s for %s.\nRun the door with:\n  %s\n", L::host_path(sysdir, L::kPcboardSys).c_str(),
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
  Snapshot before;
  before.host_record = read_all(L::host_path(sysdir, L::kPcboardSys));
  before.user_records.emplace_back(user_number, user_bytes(dir, user_number));
  if (o.record > 0) {
    UserRecord own;
    std::string no_such_user;
    int own_number = find_user_number(dir, o.user, own, no_such_user);
    if (own_number > 0 && own_number != user_number)
      before.user_records.emplace_back(own_number, user_bytes(dir, own_number));
  }
  before.msgs_size = size_of(L::host_path(dir, L::kMainMsgs));
  before.log_size = size_of(L::host_path(dir, L::callers_log_rel(o.node)));
  before.end_pcb = exists_in(sysdir, kEndPcb);
  before.event_bat = exists_in(sysdir, kEventBat);
  before.door_bat = exists_in(sysdir, kDoorBat);

  // A caller at the console (or a run without a host record) needs no line: the
  // door's console is the person's terminal and pcbhost only waits.
  bool at_console = o.local || (!o.door_args.empty() && o.door_args.back() == "LOCAL");

  CallerLine line;
  if (!at_console && !line.open(o.line, std::atoi(o.speed.c_str()), err)) {
    std::fprintf(stderr, "pcbhost: %s\n", err.c_str());
    return 127;
  }

  DoorRun run = door_run(dir, sysdir, o, at_console ? std::string() : line.comm());
  std::string console_out = L::host_path(dir, "DOOR/CONSOLE" + std::to_string(o.node) + ".OUT");
  if (access(run.program.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "pcbhost: cannot run the door %s: %s\n", run.program.c_str(),
                 std::strerror(errno));
    return 127;
  }

  if (pipe2(g_signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return 127;
  struct sigaction sa{};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGCHLD, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);
  // At the console Ctrl-C is the door's (it ignores it); pcbhost must not end
  // under a door that goes on running.
  if (at_console)
    signal(SIGINT, SIG_IGN);
  else
    sigaction(SIGINT, &sa, nullptr);

  int exec_pipe[2];
  if (pipe2(exec_pipe, O_CLOEXEC) != 0) return 127;
  std::fflush(stdout);
  pid_t pid = fork();
  if (pid < 0) {
    std::fprintf(stderr, "pcbhost: fork: %s\n", std::strerror(errno));
    return 127;
  }
  if (pid == 0) {
    close(exec_pipe[0]);
    signal(SIGPIPE, SIG_DFL);
    signal(SIGINT, SIG_DFL);
    signal(SIGHUP, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    signal(SIGCHLD, SIG_DFL);
    if (!at_console) {
      setsid();  // the door is not on the person's terminal
      int console_fd = -1;
      if (!o.console.empty()) {
        console_fd = open(o.console.c_str(), O_RDWR);
      } else {
        int in = open("/dev/null", O_RDONLY);
        if (in >= 0) dup2(in, 0);
        console_fd = open(console_out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      }
      if (console_fd >= 0) {
        if (!o.console.empty()) dup2(console_fd, 0);
        dup2(console_fd, 1);
        dup2(console_fd, 2);
      }
      line.in_child();
    }
    int e = 0;
    if (chdir(run.cwd.c_str()) != 0) {
      e = errno;
    } else {
      for (const auto& kv : run.env) putenv(const_cast<char*>(kv.c_str()));
      std::vector<char*> argv;
      argv.push_back(const_cast<char*>(run.program.c_str()));
      for (const auto& a : run.args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(run.program.c_str(), argv.data());
      e = errno;
    }
    ssize_t n = write(exec_pipe[1], &e, sizeof e);
    (void)n;
    _exit(127);
  }
  close(exec_pipe[1]);
  line.parent_after_fork();
  int exec_errno = 0;
  if (read(exec_pipe[0], &exec_errno, sizeof exec_errno) == sizeof exec_errno) {
    close(exec_pipe[0]);
    int st = 0;
    waitpid(pid, &st, 0);
    std::fprintf(stderr, "pcbhost: cannot run %s: %s\n", run.program.c_str(),
                 std::strerror(exec_errno));
    return 127;
  }
  close(exec_pipe[0]);

  int status = 0;
  bool ended = false;
  if (at_console) {
    while (!ended) ended = wait_child(pid, status, 3600 * 1000);
  } else {
    bool interactive = isatty(0);
    const bool translate = interactive && isatty(1) && utf8_terminal();
    std::string typed_pending;
    auto to_person = [&](const char* p, std::size_t n) {
      if (!translate) {
        write_all_blocking(1, p, n);
        return;
      }
      std::string t = cp437_to_utf8(std::string_view(p, n));
      write_all_blocking(1, t.data(), t.size());
    };
    TermiosGuard person;
    if (interactive) {
      person.make_raw(0);
      std::fprintf(stderr, "[pcbhost: you are the caller on %s; Ctrl-] hangs up]\r\n",
                   line.describe().c_str());
    }
    std::string to_door;
    bool stdin_open = true;
    bool door_left_line = false;  // the door's end is closed: nothing more comes
    bool door_spoke = false;      // the door has sent something: it is up
    auto last_write = std::chrono::steady_clock::now();
    bool draining = false;  // input has ended; hang up once the door has read it all
    char buf[4096];
    std::chrono::steady_clock::time_point hung_up_at;
    auto hang_up = [&]() {
      if (line.hung_up()) return;
      line.hang_up();
      hung_up_at = std::chrono::steady_clock::now();
    };
    while (!ended) {
      pollfd fds[3];
      int n = 0;
      int i_relay = -1, i_stdin = -1;
      fds[n++] = {g_signal_pipe[0], POLLIN, 0};
      if (line.relay() >= 0 && !door_left_line) {
        i_relay = n;
        fds[n++] = {line.relay(), static_cast<short>(POLLIN | (to_door.empty() ? 0 : POLLOUT)), 0};
      }
      if (stdin_open && !line.hung_up() && to_door.size() < 65536) {
        i_stdin = n;
        fds[n++] = {0, POLLIN, 0};
      }
      int r = poll(fds, static_cast<nfds_t>(n), draining || door_left_line ? 50 : -1);
      if (r < 0 && errno != EINTR) break;
      if (fds[0].revents & POLLIN) {
        unsigned char sigs[16];
        ssize_t k;
        while ((k = read(g_signal_pipe[0], sigs, sizeof sigs)) > 0) {
          for (ssize_t j = 0; j < k; ++j)
            if (sigs[j] != SIGCHLD) hang_up();  // the person went away
        }
        pid_t w = waitpid(pid, &status, WNOHANG);
        if (w == pid) ended = true;
      }
      if (i_relay >= 0 && line.relay() >= 0) {
        short re = fds[i_relay].revents;
        if (re & POLLIN) {
          ssize_t k = read(line.relay(), buf, sizeof buf);
          if (k > 0) {
            to_person(buf, static_cast<std::size_t>(k));
            door_spoke = true;
          } else if (k == 0) {
            door_left_line = true;  // a socket the door has closed
          }
        }
        if ((re & POLLOUT) && !to_door.empty()) {
          ssize_t k = write(line.relay(), to_door.data(), to_door.size());
          if (k > 0) {
            to_door.erase(0, static_cast<std::size_t>(k));
            last_write = std::chrono::steady_clock::now();
          }
        }
        if ((re & (POLLHUP | POLLERR)) && !(re & POLLIN)) door_left_line = true;
      }
      if (i_stdin >= 0 && (fds[i_stdin].revents & (POLLIN | POLLHUP | POLLERR))) {
        ssize_t k = read(0, buf, sizeof buf);
        if (k <= 0) {
          if (k == 0 || errno != EINTR) stdin_open = false;
        } else {
          std::string_view in(buf, static_cast<std::size_t>(k));
          std::size_t cut = interactive ? in.find(static_cast<char>(kHangupKey)) : in.npos;
          std::string_view typed = in.substr(0, cut);
          to_door.append(translate ? utf8_to_cp437(typed_pending, typed) : std::string(typed));
          if (cut != in.npos) {
            std::fprintf(stderr, "\r\n[pcbhost: hanging up]\r\n");
            hang_up();
          }
        }
      }
      if (!stdin_open && o.hangup_at_eof && !line.hung_up()) {
        // Hung up only once the door is up (it has said something, and holds
        // its line) and has taken every byte typed; a pseudo-terminal passes
        // bytes on a moment after they are written, hence the grace.
        bool settled = std::chrono::steady_clock::now() - last_write > std::chrono::milliseconds(100);
        draining = !door_spoke || !to_door.empty() || !settled || line.unread_by_door() > 0 ||
                   !line.door_holds_line(pid);
        if (!draining) hang_up();
      }
      if (line.hung_up() && !ended) {
        end_after_hangup(pid, status, o.hangup_kill);
        ended = true;
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - hung_up_at).count();
        std::fprintf(stderr, "[pcbhost: the door ended %.3f s after the hang-up]\r\n", s);
      }
    }
    // What the door wrote just before it ended.
    while (line.relay() >= 0 && !door_left_line) {
      pollfd pf{line.relay(), POLLIN, 0};
      if (poll(&pf, 1, 100) <= 0 || !(pf.revents & POLLIN)) break;
      ssize_t k = read(line.relay(), buf, sizeof buf);
      if (k <= 0) break;
      to_person(buf, static_cast<std::size_t>(k));
    }
    person.restore();
    line.hang_up();
  }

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
