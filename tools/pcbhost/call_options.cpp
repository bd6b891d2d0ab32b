// `pcbhost call` and `prepare` options: parsing them, the caller's USERS
// record, the door record written for the call in the form of the host
// chosen, and how the door is run.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "call_parts.h"
#include "layout.h"
#include "sample_system.h"

namespace pcbhost {

namespace fs = std::filesystem;
namespace L = layout;

namespace {

// Takes plain digits only, so a sign, a space or an empty string fails. Nine digits at most
// (999999999) always fit an int, so atoi cannot overflow. out keeps its old value on failure.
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

// The directory of the running program, read from the /proc/self/exe link. When the link cannot be
// read it is ".", and door_run's default door becomes "./vardelo".
std::string self_dir() {
  std::error_code ec;
  fs::path p = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string(".") : p.parent_path().string();
}

}  // namespace

// The loop stores each option as it comes; the checks after it compare options with each other, so
// their order on the command line does not matter. err must be empty on entry, because the range
// messages are written only into an empty err. On false, o may be partly filled.
bool parse_call_options(int argc, char** argv, int first, CallOptions& o, std::string& err) {
  bool line_given = false;
  for (int i = first; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the next argument as the value and moves i past it, whatever it looks like: "--user
    // --local" asks for a user called "--local". At the end of argv it sets err itself, which is
    // why the callers test err.empty() before they give their own message.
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
      line_given = true;
    } else if (a == "--telnet") {
      o.telnet = true;
    } else if (a == "--relay") {
      if (!value(v) || v != "wwiv") {
        if (err.empty()) err = "--relay takes wwiv";
        return false;
      }
      o.relay = Relay::Wwiv;
    } else if (a == "--charset") {
      if (!value(v) || (v != "cp437" && v != "utf8" && v != "auto")) {
        if (err.empty()) err = "--charset takes cp437, utf8 or auto";
        return false;
      }
      o.charset = v == "utf8" ? CallCharset::Utf8 : v == "auto" ? CallCharset::Auto : CallCharset::Cp437;
      o.charset_given = true;
    } else if (a == "--drop-file") {
      if (!value(v) || (v != "pcboard" && v != "sync" && v != "icy" && v != "wwiv")) {
        if (err.empty()) err = "--drop-file takes pcboard, sync, icy or wwiv";
        return false;
      }
      o.drop_file = v == "sync"   ? DropFile::Sync
                    : v == "icy"  ? DropFile::Icy
                    : v == "wwiv" ? DropFile::Wwiv
                                  : DropFile::Pcboard;
    } else if (a == "--seconds") {
      // The range starts at 1 because 0 in o.seconds means that --minutes counts.
      if (!value(v) || !parse_int(v, 1, 32767, o.seconds)) {
        if (err.empty()) err = "--seconds takes 1 to 32767";
        return false;
      }
    } else if (a == "--total-minutes") {
      if (!value(v) || !parse_int(v, 0, 999999, o.total_minutes)) {
        if (err.empty()) err = "--total-minutes takes 0 to 999999";
        return false;
      }
    } else if (a == "--record") {
      // 0 is refused, as it stands for the user's own record; 65535 is the most a 16-bit user
      // number holds.
      if (!value(v) || !parse_int(v, 1, 65535, o.record)) {
        if (err.empty()) err = "--record takes a user record number of 1 to 65535";
        return false;
      }
    } else if (a == "--drop-at") {
      if (!value(o.drop_at)) return false;
    } else if (a == "--host-command") {
      if (!value(o.host_command)) return false;
      // A command of spaces alone would give door_run no word to take as the program.
      if (o.host_command.find_first_not_of(' ') == std::string::npos) {
        err = "--host-command needs a program";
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
  if (o.relay != Relay::None) {
    // The host's relay speaks to the telnet client; the door gets a terminal.
    if (o.telnet) {
      err = "--relay gives the door a terminal the host relays to; it cannot go with --telnet";
      return false;
    }
    if (line_given && o.line == LineKind::Socket) {
      err = "--relay gives the door a pseudo-terminal; it cannot go with --line socket";
      return false;
    }
    if (!line_given) o.line = LineKind::Stdio;
    // LOCAL counts only as the last door argument, so this can be tested only now that the words
    // after "--" are all collected.
    if (caller_at_console(o)) {
      err = "--relay needs a caller's line; it cannot go with --local or LOCAL";
      return false;
    }
  }
  // o.telnet is tested beside o.line because --telnet turns the line into a socket only further
  // down; without that test, --telnet with a "%H" in the host command would be refused.
  if (o.host_command.find("%H") != std::string::npos && !o.telnet && o.line != LineKind::Socket) {
    err = "%H in --host-command is the socket's descriptor: it needs --line socket or --telnet";
    return false;
  }
  if (o.telnet) {
    // A telnet client's connection is a socket.
    if (line_given && o.line != LineKind::Socket) {
      err = "--telnet gives the door a socket; it cannot go with --line pty or stdio";
      return false;
    }
    o.line = LineKind::Socket;
    if (caller_at_console(o)) {
      err = "--telnet needs a caller's line; it cannot go with --local or LOCAL";
      return false;
    }
  }
  return true;
}

// Returns the record number counted from 1, with that record in rec. Digits with a value of 1 to
// 65535 are a record number, never a name; anything else is looked up by name. On 0, err says why,
// and rec may hold the last record searched, so it must not be taken for the caller's.
int find_user_number(const std::string& dir, const std::string& user, UserRecord& rec,
                     std::string& err) {
  std::string users = read_all(L::host_path(dir, L::kUsers));
  std::size_t count = users.size() / kUserRecordSize;
  if (count == 0) {
    err = "no users in " + L::host_path(dir, L::kUsers) + " (run pcbhost init first)";
    return 0;
  }
  // n must lie in 1 to count, as nothing here checks it.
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
  // Only the wanted name is put in upper case, so a record matches when its own name is stored
  // that way. The first match wins, and a name longer than the 25-byte field finds nobody.
  want = upper(want);
  for (std::size_t n = 1; n <= count; ++n) {
    load(n);
    if (rec.field_trimmed(userrec::name, 25) == want) return static_cast<int>(n);
  }
  err = "no user named " + want;
  return 0;
}

namespace {

// WWIV 5.x's record, every byte its own way: seconds where PCBoard has
// minutes, the caller's total time online where PCBoard has the logon time,
// NUL padding and binary bytes in text fields.
HostRecord wwiv_record(const HostRecord& rec, const CallOptions& o, const UserRecord& user) {
  HostRecord r;
  r.fill(0);
  // Copies the characters without a closing NUL and checks no length: each text must fit its
  // place, or it runs into the next field. Bytes it does not reach keep the NUL from the fill.
  auto text = [&](std::size_t off, std::string_view s) { std::memcpy(r.at(off), s.data(), s.size()); };
  text(0, "-1 0 0 0");
  text(9, "-1");
  r.set_u8(11, rec.u8(sysrec::graphics) == 'Y' ? 'Y' : 'N');
  r.set_u8(12, ' ');
  text(13, rec.field(sysrec::port_speed, 5));
  const std::string_view connect = rec.field_trimmed(sysrec::connect_speed, 5);
  if (connect == "Local") text(18, connect);
  else text(18, connect.substr(0, 4));  // the rest NUL: 38400 reads "3840"
  r.set_u16(23, rec.u16(sysrec::user_number));
  text(25, rec.field(sysrec::first_name, 15));
  text(40, "XXX\n");
  const int total = o.total_minutes;
  // The cast keeps the low 16 bits: 999999 minutes are stored as 16959.
  r.set_u16(52, static_cast<std::uint16_t>(total));  // wraps past 32,767
  // "%02d:%02d" of the total in five bytes with the colon forced at the third:
  // 600 hours reads "60::0".
  char hhmm[32];
  std::snprintf(hhmm, sizeof hhmm, "%02d:%02d", total / 60, total % 60);
  hhmm[2] = ':';
  text(56, std::string_view(hhmm, 5));
  // The time left is stored as seconds in 16 bits, so minutes are capped: 546 minutes give 32760,
  // while 547 would give 32820 and become 32767. --seconds is already within that limit.
  const int seconds = o.seconds > 0 ? o.seconds : std::min(o.minutes * 60, 32767);
  r.set_u16(61, static_cast<std::uint16_t>(seconds));
  r.set_u16(63, 1024);
  r.set_u8(65, rec.u8(sysrec::conference));
  text(80, "Engl");
  text(84, rec.field_trimmed(sysrec::full_name, 25));
  r.set_u16(109, static_cast<std::uint16_t>(seconds));
  r.set_u8(111, static_cast<std::uint8_t>(o.node > 1 ? o.node : 0));
  text(112, "01:00 0 0");
  r.set_u8(125, connect == "Local" ? '0' : '1');
  r.set_u8(126, 0x1B);
  r.set_u8(127, ' ');
  r.set_u8(128, rec.u8(sysrec::graphics) == 'Y' ? '1' : '0');
  // The date of the last call, MM/DD/YY, from USERS' YYMMDD.
  const std::string_view last = user.field(userrec::last_date, 6);
  // "240131" becomes "01/31/24". The blank record made for a caller who is not in USERS gives
  // blanks between the slashes.
  const std::string mdy = std::string(last.substr(2, 2)) + "/" + std::string(last.substr(4, 2)) + "/" +
                          std::string(last.substr(0, 2));
  text(129, mdy);
  text(139, "00");
  r.set_u16(141, rec.u8(sysrec::conference));
  return r;
}

// The fields a host of each form writes its own way.
std::string drop_file_bytes(const HostRecord& rec, const CallOptions& o, const UserRecord& user) {
  // The changes go into a copy: write_door_record hands the unaltered record back to its caller,
  // which reads the user number or the name from it.
  HostRecord r = rec;
  std::size_t size = rec.size;
  if (o.drop_file == DropFile::Wwiv) {
    r = wwiv_record(rec, o, user);
  } else if (o.drop_file == DropFile::Sync) {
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
  // Pads with NULs when the form is longer than the record: 144 bytes become 148 for Icy.
  bytes.resize(size, '\0');
  return bytes;
}

}  // namespace

// Settles who calls, makes sure of the node's directory, builds the record in PCBoard's form and
// writes the file in the chosen host's form. written keeps the first form, so code that needs the
// bytes the door sees must read the file, as take_snapshot does.
bool write_door_record(const std::string& dir, const CallOptions& o, HostRecord& written,
                       std::string& sysdir, std::string& err) {
  UserRecord user;
  int number = find_user_number(dir, o.user, user, err);
  std::string name = number ? std::string(user.field_trimmed(userrec::name, 25)) : o.user;
  if (o.record > 0) {
    // The number is the host's; the name may be nobody's in USERS.
    if (number == 0 && !o.user.empty() && o.user.find_first_not_of("0123456789") != std::string::npos) {
      // find_user_number may have left another person's record in user, so it is blanked before
      // fields are taken from it. Security 10 leads to the 1024 download figure below. err is
      // cleared because the failed search is no failure here.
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
  // Only a call without --record gets here with 0; find_user_number has set err.
  if (number == 0) return false;
  if (!ensure_node_dir(dir, o.node, sysdir, err)) return false;

  CallSettings s;
  s.user_number = static_cast<std::uint16_t>(number);
  s.full_name = name;
  s.graphics = o.graphics;
  s.connect_speed = o.local ? "Local" : o.speed;
  s.port_speed = "38400";
  // The record counts whole minutes, never fewer than 1: 150 seconds give 2, and 30 seconds give
  // 1. The exact seconds reach only the WWIV form.
  s.minutes = o.seconds > 0 ? std::max(1, o.seconds / 60) : o.minutes;
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  s.logon_minutes = tm.tm_hour * 60 + tm.tm_min;
  s.download_k = user.u8(userrec::security) >= 100 ? 32767 : 1024;
  std::uint8_t last = user.u8(userrec::last_conference);
  s.conference = last;
  // The 16-bit field is read only when the one-byte conference is 0 or 255; for 1 to 254 the byte
  // says it all and conference_high stays 0.
  s.conference_high = (last == 0 || last == 255) ? user.u16(userrec::conference_high) : 0;
  written = make_host_record(s);
  return write_file(drop_file_path(sysdir, o), drop_file_bytes(written, o, user), err);
}

namespace {

// `text` with each "%#" the node number and each "%H" the socket's descriptor.
std::string expand_host_codes(std::string text, const CallOptions& o) {
  // Each replacement removes a percent sign and puts digits in its place, so the inner loop ends.
  for (auto [code, value] : {std::pair<const char*, std::string>{"%#", std::to_string(o.node)},
                             {"%H", std::to_string(kDoorSocketFd)}}) {
    for (std::size_t at; (at = text.find(code)) != std::string::npos;) text.replace(at, 2, value);
  }
  return text;
}

}  // namespace

// A --drop-at path is used as typed once its codes are filled in, so a relative one starts from
// pcbhost's own working directory.
std::string drop_file_path(const std::string& sysdir, const CallOptions& o) {
  return o.drop_at.empty() ? L::host_path(sysdir, L::kPcboardSys) : expand_host_codes(o.drop_at, o);
}

// Builds the command without running it. A host command returns early with no environment, so
// --door, --mode, the words after "--" and comm do not change it.
DoorRun door_run(const std::string& dir, const std::string& sysdir, const CallOptions& o,
                 const std::string& comm) {
  DoorRun r;
  r.cwd = L::host_path(dir, L::kDoorDir);
  if (!o.host_command.empty()) {
    std::string words = expand_host_codes(o.host_command, o);
    for (std::size_t at = 0; at < words.size();) {
      std::size_t end = words.find(' ', at);
      if (end == std::string::npos) end = words.size();
      // Runs of spaces give empty words, which are skipped; the first word is the program and the
      // rest are its arguments. "door  -n 3" runs door with -n and 3. Quotes have no special
      // meaning.
      if (end > at) (r.program.empty() ? r.program : r.args.emplace_back()) = words.substr(at, end - at);
      at = end + 1;
    }
    return r;
  }
  r.program = o.door.empty() ? self_dir() + "/vardelo" : o.door;
  // Host paths as a sysop types them, whatever their length.
  std::string cfg = L::host_path(dir, L::kDoorConfig);
  std::string sys = sysdir;
  r.args = {cfg, sys};
  // The mode must follow the two paths to be the third argument. The words after "--" come last,
  // so LOCAL stays the last argument, where caller_at_console looks for it.
  if (o.has_mode) r.args.push_back(o.mode);
  r.args.insert(r.args.end(), o.door_args.begin(), o.door_args.end());
  r.env = {"KELDRIVES=" + L::keldrives(dir), "EXTUSER=" + std::string(L::kExtUser.dos),
           "CONFINFO=" + std::string(L::kConfInfo.dos)};
  // door_command passes an empty comm and adds its own KELCOMM=stdio, so the settings that depend
  // on comm are left out of the line it prints.
  if (!comm.empty()) r.env.push_back("KELCOMM=" + comm);
  if (o.console.empty() && !comm.empty()) r.env.push_back("KELCONSOLE=none");
  if (o.host_logoff) r.env.push_back("PCB-G=1");
  if (o.telnet && !comm.empty()) r.env.push_back("KELTELNET=on");
  // Always for a call, so a KELCHARSET of the person's own environment cannot
  // make the door send what pcbhost then translates again.
  if (!comm.empty() || o.charset_given) {
    // In the order of CallCharset, whose value is the index: a change to the enum must be made
    // here too.
    const char* names[] = {"cp437", "utf8", "auto"};
    r.env.push_back(std::string("KELCHARSET=") + names[static_cast<int>(o.charset)]);
  }
  return r;
}

}  // namespace pcbhost
