// PCBOARD.DAT: the line table, its reading in order, and the derived values.
#include "hostfiles/system_config.h"

#include "hostfiles/door_record.h"
#include "hostfiles/readbas.h"
#include "session/fatal.h"
#include "session/state.h"
#include "support/paths.h"
#include "terminal/output.h"

namespace hostfiles {

namespace {

SystemConfig g_config;

void read_line(SystemConfig& c, int line) {
  switch (line) {
    case 2: c.sysop_name = readbas_string(); break;
    case 5: c.local_graphics = readbas_flag(); break;
    case 28: c.user_index_dir = readbas_string(); break;
    case 29: c.users_file = readbas_string(); break;
    case 30: c.callers_log = readbas_string(); break;
    case 31: c.conf_config_file = readbas_string(); break;
    case 33: c.help_dir = readbas_string(); break;
    case 41: c.node_status_file = readbas_string(); break;
    case 47: c.logoff_screen = readbas_string(); break;
    case 52: readbas_skip(); c.port_line = readbas_scratch(); break;
    case 56: c.modem_offhook_cmd = readbas_string(); break;
    case 57: c.ignore_cts = readbas_flag(); break;
    case 61: c.offhook_after_call = readbas_flag(); break;
    case 71: c.allow_all_chars = readbas_flag(); break;
    case 78: c.exit_after_call = readbas_flag(); break;
    case 81: c.subscription_mode = readbas_flag(); break;
    case 82: c.esc_in_fixed_input = readbas_flag(); break;
    case 84: c.warn_unknown_to = readbas_flag(); break;
    case 89: c.kbd_timeout_minutes = readbas_int(); break;
    case 90: c.multi_node = readbas_flag(); break;
    case 91: c.node_number = readbas_string(); break;
    case 92: c.net_delay_retries = readbas_int(); break;
    case 93: c.chat_poll_seconds = readbas_int(); break;
    case 94: c.board_name = readbas_string(); break;
    case 96: c.archive_ext = readbas_line(5); break;
    case 107: c.public_confs = readbas_line(41); break;
    case 109: c.max_message_lines = readbas_int(); break;
    case 110: c.default_colour_text = readbas_line(11); break;
    case 111: c.default_intensity_text = readbas_line(5); break;
    case 112: c.event_active = readbas_flag(); break;
    case 113: c.event_time = readbas_text(7); break;
    case 114: c.event_lead_minutes = readbas_int(); break;
    case 116: c.event_no_reduce = readbas_flag(); break;
    case 119: c.printer_port = readbas_int(); break;
    default:
      if (line >= 97 && line <= 106) {
        c.fkey_macros[static_cast<std::size_t>(line - 97)] = readbas_string();
      } else {
        readbas_skip();
      }
  }
}

}  // namespace

SystemConfig& system_config() { return g_config; }
void reset_system_config() { g_config = SystemConfig{}; }

int comm_port_from_line(std::string_view port_line) {
  if (port_line.size() < 4) return 0;
  char c = port_line[3];
  if (c >= '1' && c <= '8') return c - '0';
  return 0;  // "E" of NONE, or anything else: no port
}

support::ShortStr<12> colour0_text(std::string_view colour_text, std::string_view intensity_text) {
  std::string_view intensity = intensity_text == "1" ? std::string_view("0;1") : intensity_text;
  return support::ShortStr<12>(support::cat({intensity, ";", colour_text}).view());
}

void read_system_config() {
  SystemConfig& c = g_config;
  auto name = support::path_join(session::session_state().system_dir.view(), "PCBOARD.DAT");
  // This file's comments are always "#", whatever a reader before it used.
  if (!readbas_open(name.view(), kDefaultCommentChar)) session::fatal_error_code(108);

  c.version_line = readbas_text(255);
  c.version_14 = c.version_line.at1(21) == '1' && c.version_line.at1(22) == '4';
  // 14.5 and later have lines 151-183; so does every later major version (15.x),
  // whatever its minor digit.
  char v1 = c.version_line.at1(21), v2 = c.version_line.at1(22);
  bool later_major = v1 >= '1' && v1 <= '9' && v2 >= '0' && v2 <= '9' && (v1 - '0') * 10 + (v2 - '0') > 14;
  c.version_145 = later_major || c.version_line.at1(24) >= '5';
  if (!c.version_14) terminal::local_write("Warning: not tested with this version of PCBoard!\r\n");

  int last = c.version_145 ? kConfigLines145 : kConfigBaseLines;
  for (int line = 2; line <= last; ++line) read_line(c, line);
  readbas_close();

  c.comm_port = comm_port_from_line(c.port_line.view());
  if (c.multi_node) c.callers_log += c.node_number;
  door_record().seven_bit_line = host_record().u8(host::graphics) == '7';
  c.colour0 = colour0_text(c.default_colour_text.view(), c.default_intensity_text.view());
  terminal::set_default_colour(c.default_intensity_text.view(), c.default_colour_text.view());
}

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
  if (name.empty() || name == "unused") return 0;
  for (std::size_t i = 1; i < n.size(); ++i) {
    if (n[i] == name) return static_cast<int>(i);
  }
  return 0;
}

}  // namespace hostfiles
