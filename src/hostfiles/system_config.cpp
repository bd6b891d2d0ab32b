// PCBOARD.DAT: the line table, its reading in order, and the derived values.
#include "hostfiles/system_config.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "hostfiles/door_record.h"
#include "hostfiles/readbas.h"
#include "support/fatal.h"
#include "support/files.h"
#include "support/paths.h"

namespace hostfiles {

namespace {

// What reading found wrong, for one warning at the end.
struct Damage {
  // 0 means the file was complete. Set once, on the first line found missing, so later lines
  // cannot move it.
  int first_missing = 0;         // the first line the file did not have
  std::vector<int> not_numbers;  // number lines holding something else
};

struct ConfigState {
  SystemConfig config;
  Damage damage;  // of the read under way
};
ConfigState g_state;

// A number line: the Part's 0 for anything that is not a number, noted so
// the sysop is told which line it was.  A blank line is an ordinary 0.
std::int16_t number_line(int line) {
  support::Str255 t = readbas_line(256);
  std::int16_t v = readbas_int_value(t.view());
  if (t.view() == kReadbasEof) {
    if (!g_state.damage.first_missing) g_state.damage.first_missing = line;
    return v;
  }
  std::string_view d = t.view();
  while (!d.empty() && d.front() == ' ') d.remove_prefix(1);
  while (!d.empty() && d.back() == ' ') d.remove_suffix(1);
  if (!d.empty() && (d.front() == '-' || d.front() == '+')) d.remove_prefix(1);
  bool digits = !d.empty() && d.find_first_not_of("0123456789") == std::string_view::npos;
  if (v == 0 && !t.empty() && !digits) g_state.damage.not_numbers.push_back(line);
  return v;
}

// A colour line ends up inside an escape sequence: only digits and ";".
bool colour_text_usable(std::string_view t) {
  // The end-of-file marker and an empty text both fail here, so missing colour lines take the same
  // fallback as damaged ones.
  return !t.empty() && t.find_first_not_of("0123456789;") == std::string_view::npos;
}

// A string line: none past the end of the file, never the end-of-file
// marker (a node "\x1a" in every report, a file named by it).
std::string none_past_end(std::string s) {
  if (s == kReadbasEof) s.clear();
  return s;
}
std::string string_line() { return none_past_end(readbas_string()); }
std::string path_line() { return none_past_end(readbas_path()); }

void read_line(SystemConfig& c, int line) {
  if (readbas_eof() && !g_state.damage.first_missing) g_state.damage.first_missing = line;
  switch (line) {
    case 2: c.sysop_name = string_line(); break;
    case 5: c.local_graphics = readbas_flag(); break;
    case 28: c.user_index_dir = path_line(); break;
    case 29: c.users_file = path_line(); break;
    case 30: c.callers_log = path_line(); break;
    case 31: c.conf_config_file = path_line(); break;
    case 33: c.help_dir = path_line(); break;
    case 41: c.node_status_file = path_line(); break;
    case 47: c.logoff_screen = path_line(); break;
    case 52: readbas_skip(); c.port_line = readbas_scratch(); break;
    case 56: c.modem_offhook_cmd = string_line(); break;
    case 57: c.ignore_cts = readbas_flag(); break;
    case 61: c.offhook_after_call = readbas_flag(); break;
    case 71: c.allow_all_chars = readbas_flag(); break;
    case 78: c.exit_after_call = readbas_flag(); break;
    case 81: c.subscription_mode = readbas_flag(); break;
    case 82: c.esc_in_fixed_input = readbas_flag(); break;
    case 84: c.warn_unknown_to = readbas_flag(); break;
    case 89: c.kbd_timeout_minutes = number_line(line); break;
    case 90: c.multi_node = readbas_flag(); break;
    case 91: c.node_number = string_line(); break;
    case 92: c.net_delay_retries = number_line(line); break;
    case 93: c.chat_poll_seconds = number_line(line); break;
    case 94: c.board_name = string_line(); break;
    case 96: c.archive_ext = readbas_line(5); break;
    case 107: c.public_confs = readbas_line(41); break;
    case 109: c.max_message_lines = number_line(line); break;
    case 110: c.default_colour_text = readbas_line(11); break;
    case 111: c.default_intensity_text = readbas_line(5); break;
    case 112: c.event_active = readbas_flag(); break;
    case 113: c.event_time = readbas_text(7); break;
    case 114: c.event_lead_minutes = number_line(line); break;
    case 116: c.event_no_reduce = readbas_flag(); break;
    case 119: c.printer_port = number_line(line); break;
    default:
      if (line >= 97 && line <= 106) {
        c.fkey_macros[static_cast<std::size_t>(line - 97)] = string_line();
      } else {
        readbas_skip();
      }
  }
}

void warn(const std::string& text) { g_state.config.warnings.push_back(text); }

void report_damage(std::string_view file) {
  const auto& names = system_config_line_names();
  if (g_state.damage.first_missing)
    warn(std::string(file) + " ends before line " + std::to_string(g_state.damage.first_missing) +
         ": the lines after it are taken as empty");
  for (int line : g_state.damage.not_numbers) {
    std::string what = line == 110 ? "110/111 (colour) is not a colour: 0;37 used"
                       : line == 109 ? "109 (max_message_lines) is no usable number: 99 used"
                                     : std::to_string(line) + " (" + std::string(names[static_cast<std::size_t>(line)]) +
                                           ") is not a number: 0 used";
    warn(std::string(file) + " line " + what);
  }
}

}  // namespace

SystemConfig& system_config() { return g_state.config; }
void reset_system_config() { g_state = ConfigState{}; }

// "COM3" gives 3. A text under four characters has no port digit and gives 0.
int comm_port_from_line(std::string_view port_line) {
  if (port_line.size() < 4) return 0;
  char c = port_line[3];
  if (c >= '1' && c <= '8') return c - '0';
  return 0;  // "E" of NONE, or anything else: no port
}

support::ShortStr<12> colour0_text(std::string_view colour_text, std::string_view intensity_text) {
  // Intensity "1" becomes "0;1" so that old attributes are reset before bold is set: with colour
  // "37" the result is "0;1;37". Any other intensity is used as it stands.
  std::string_view intensity = intensity_text == "1" ? std::string_view("0;1") : intensity_text;
  return support::ShortStr<12>(support::cat({intensity, ";", colour_text}).view());
}

std::string text_fault(std::string_view bytes) {
  std::size_t end = bytes.find(kReadbasEofChar);
  if (end == std::string_view::npos) end = bytes.size();
  if (bytes.substr(0, end).find_first_not_of("\r\n \t") == std::string_view::npos) return "is empty";
  int line = 1;
  for (std::size_t i = 0; i < end; ++i) {
    auto b = static_cast<unsigned char>(bytes[i]);
    if (b == '\n') ++line;
    // Text has no control characters but the line ends, tabs and the ESC
    // of a colour code; a NUL or any other is a binary or damaged file.
    if (b < 0x20 && b != '\n' && b != '\r' && b != '\t' && b != 0x1B) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%02X", b);
      return "is not a text file (byte " + std::string(hex) + " in line " + std::to_string(line) + ")";
    }
  }
  return {};
}

namespace {

// An empty file, or one that is not text, cannot be the host's system
// configuration: fatal, naming the file and what is wrong with it, before
// any of its values is taken (a node shown as the end-of-file marker, a
// users file with no name).
// Returns the file's name and Linux path, for the reports; the text reader
// goes on from the bytes looked at.
std::string check_is_text(const std::string& name) {
  int h = support::open_or_fail(name, support::kModeRead, 108);
  const std::string where = support::describe_handle(h);
  constexpr std::size_t kLook = 65536;  // a real one is a few kilobytes
  // Read in steps, so a file of a few kilobytes is never given 64 KB to fill;
  // a short read is the end of the file (the reader goes on from there if not).
  constexpr std::size_t kStep = 8192;
  std::string bytes;
  while (bytes.size() < kLook) {
    const std::size_t at = bytes.size();
    bytes.resize(std::min(at + kStep, kLook));
    const int want = static_cast<int>(bytes.size() - at);
    const int n = support::file_read(h, bytes.data() + at, want);
    bytes.resize(at + static_cast<std::size_t>(n > 0 ? n : 0));
    if (n < want) break;
  }
  const std::string fault = text_fault(bytes);
  const std::string shown = where.empty() ? name : where;
  if (!fault.empty()) {
    support::file_close(h);
    support::fatal_error("PCBOARD.DAT " + fault, shown + ": not the host's system configuration");
  }
  // This file's comments are always "#", whatever a reader before it used.
  readbas_open_read(name, h, bytes, kDefaultCommentChar);
  return shown;
}

}  // namespace

void read_system_config(std::string_view system_dir) {
  SystemConfig& c = g_state.config;
  auto name = support::in_dir(system_dir, "PCBOARD.DAT");
  const std::string shown = check_is_text(name);

  c.version_line = readbas_text(255);
  c.version_14 = c.version_line.at1(21) == '1' && c.version_line.at1(22) == '4';
  // 14.5 and later have lines 151-183; so does every later major version (15.x),
  // whatever its minor digit.
  char v1 = c.version_line.at1(21), v2 = c.version_line.at1(22);
  bool later_major = v1 >= '1' && v1 <= '9' && v2 >= '0' && v2 <= '9' && (v1 - '0') * 10 + (v2 - '0') > 14;
  c.version_145 = later_major || c.version_line.at1(24) >= '5';

  g_state.damage = Damage{};
  c.warnings.clear();
  int last = c.version_145 ? kConfigLines145 : kConfigBaseLines;
  for (int line = 2; line <= last; ++line) read_line(c, line);
  readbas_close();

  c.comm_port = comm_port_from_line(c.port_line.view());
  if (c.multi_node) c.callers_log += c.node_number;
  door_record().seven_bit_line = host_record().u8(host::graphics) == '7';
  if (!colour_text_usable(c.default_colour_text.view()) || !colour_text_usable(c.default_intensity_text.view())) {
    // White on black, the PC's own default, rather than an end-of-file
    // marker or stray bytes inside every colour code.
    c.default_colour_text = "37";
    c.default_intensity_text = "0";
    g_state.damage.not_numbers.push_back(110);
  }
  if (c.max_message_lines <= 0) {
    // No message of no lines: the editor's usual 99.
    c.max_message_lines = 99;
    if (std::find(g_state.damage.not_numbers.begin(), g_state.damage.not_numbers.end(), 109) == g_state.damage.not_numbers.end())
      g_state.damage.not_numbers.push_back(109);
  }
  report_damage(name);
  c.colour0 = colour0_text(c.default_colour_text.view(), c.default_intensity_text.view());
  // Without a users file there is no caller: the door cannot go on.
  if (c.users_file.empty()) {
    const bool ended = g_state.damage.first_missing && g_state.damage.first_missing <= 29;
    support::fatal_error("PCBOARD.DAT names no users file (" +
                             (ended ? "it ends before line " + std::to_string(g_state.damage.first_missing)
                                    : std::string("its line 29 is empty")) + ")",
                         shown + ": line 29 must name the USERS file");
  }
}

// Built once, on the first call. The names must stay in step with the cases of read_line, because
// warnings look them up by line number.
const std::array<std::string_view, kConfigLines145 + 1>& system_config_line_names() {
  static const std::array<std::string_view, kConfigLines145 + 1> names = [] {
    std::array<std::string_view, kConfigLines145 + 1> n{};
    for (auto& s : n) s = "unused";
    n[0] = "";
    n[1] = "version";
    n[2] = "sysop_name";
    n[5] = "local_graphics";
    n[28] = "user_index_dir";
    n[29] = "users_file";
    n[30] = "callers_log";
    n[31] = "conf_config_file";
    n[33] = "help_dir";
    n[41] = "node_status_file";
    n[47] = "logoff_screen";
    n[52] = "port";
    n[56] = "modem_offhook_cmd";
    n[57] = "ignore_cts";
    n[61] = "offhook_after_call";
    n[71] = "allow_all_chars";
    n[78] = "exit_after_call";
    n[81] = "subscription_mode";
    n[82] = "esc_in_fixed_input";
    n[84] = "warn_unknown_to";
    n[89] = "kbd_timeout_minutes";
    n[90] = "multi_node";
    n[91] = "node_number";
    n[92] = "net_delay_retries";
    n[93] = "chat_poll_seconds";
    n[94] = "board_name";
    n[96] = "archive_ext";
    static constexpr std::string_view fk[10] = {"fkey_macro1", "fkey_macro2", "fkey_macro3", "fkey_macro4",
                                                "fkey_macro5", "fkey_macro6", "fkey_macro7", "fkey_macro8",
                                                "fkey_macro9", "fkey_macro10"};
    for (int i = 0; i < 10; ++i) n[static_cast<std::size_t>(97 + i)] = fk[i];
    n[107] = "public_confs";
    n[109] = "max_message_lines";
    n[110] = "default_colour";
    n[111] = "default_intensity";
    n[112] = "event_active";
    n[113] = "event_time";
    n[114] = "event_lead_minutes";
    n[116] = "event_no_reduce";
    n[119] = "printer_port";
    return n;
  }();
  return names;
}

int system_config_line_of(std::string_view name) {
  const auto& n = system_config_line_names();
  // "unused" is shared by many lines and so identifies none; the empty name belongs to index 0,
  // which is no line.
  if (name.empty() || name == "unused") return 0;
  for (std::size_t i = 1; i < n.size(); ++i) {
    if (n[i] == name) return static_cast<int>(i);
  }
  return 0;
}

}  // namespace hostfiles
