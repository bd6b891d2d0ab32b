// PCBOARD.DAT, the host's system configuration: one value per line in a fixed
// order.  The door reads it once per session and keeps the values it uses.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/shortstr.h"

namespace hostfiles {

// Lines read from every file; a 14.5-or-later file has 33 more.
inline constexpr int kConfigBaseLines = 150;
inline constexpr int kConfigLines145 = 183;

// The values the door uses.  Zero-filled at start: in a session where reading
// stops early every later string is empty, every flag false, every number 0.
// Strings (the "string" kind) are empty when not read.
struct SystemConfig {
  // What a damaged file was read as (a line missing, a value unusable): the
  // texts of the warnings the sysop is shown.
  std::vector<std::string> warnings;
  support::Str255 version_line;       // 1
  bool version_14 = false;            // characters 21-22 are "14"
  bool version_145 = false;           // lines 151-183 present (14.5 and later)
  std::string sysop_name;             // 2
  bool local_graphics = false;        // 5
  std::string user_index_dir;         // 28
  std::string users_file;             // 29
  std::string callers_log;            // 30, plus the node number on multi-node systems
  std::string conf_config_file;       // 31
  std::string help_dir;               // 33
  std::string node_status_file;       // 41
  std::string logoff_screen;          // 47
  support::Str255 port_line;          // 52
  std::string modem_offhook_cmd;      // 56
  bool ignore_cts = false;            // 57
  bool offhook_after_call = false;    // 61
  bool allow_all_chars = false;       // 71
  bool exit_after_call = false;       // 78
  bool subscription_mode = false;     // 81
  bool esc_in_fixed_input = false;    // 82
  bool warn_unknown_to = false;       // 84
  std::int16_t kbd_timeout_minutes = 0;  // 89
  bool multi_node = false;            // 90
  std::string node_number;            // 91
  std::int16_t net_delay_retries = 0; // 92
  std::int16_t chat_poll_seconds = 0; // 93
  std::string board_name;             // 94
  support::ShortStr<4> archive_ext{".ZIP"};  // 96, used as read
  std::array<std::string, 10> fkey_macros;   // 97-106
  support::ShortStr<40> public_confs;        // 107
  std::int16_t max_message_lines = 0;        // 109
  support::ShortStr<10> default_colour_text; // 110
  support::ShortStr<4> default_intensity_text;  // 111
  bool event_active = false;          // 112
  support::ShortStr<7> event_time;    // 113
  std::int16_t event_lead_minutes = 0;  // 114
  bool event_no_reduce = false;       // 116
  std::int16_t printer_port = 0;      // 119

  // Derived at the end of reading.
  int comm_port = 0;                  // 1-8 from line 52, 0 = no port
  support::ShortStr<12> colour0{"0"}; // the $DEFAULT$ attribute text
};

SystemConfig& system_config();
void reset_system_config();  // the zero-filled value area

// Reads PCBOARD.DAT in system_dir (fatal 108 when it cannot be opened).
// Fatal too, naming the file and what is wrong, when it is empty, not text,
// or names no users file (line 29 missing or empty).  String lines past its
// end are empty.
void read_system_config(std::string_view system_dir);
// What makes these bytes no text configuration ("is empty", "is not a text
// file (byte 0x00 in line 3)"); empty when they are text.
std::string text_fault(std::string_view bytes);

// Derived values, pure.
int comm_port_from_line(std::string_view port_line);  // 4th character: digit 1-8, "E" (NONE) 0
support::ShortStr<12> colour0_text(std::string_view colour_text, std::string_view intensity_text);

// What each line of PCBOARD.DAT holds, 1-based (index 0 unused): the door's name
// for the lines it reads, a short description for the rest, so a writer of a
// sample system puts every value in its place.
const std::array<std::string_view, kConfigLines145 + 1>& system_config_line_names();
// The line number of a name of system_config_line_names(), 0 when unknown.
int system_config_line_of(std::string_view name);

}  // namespace hostfiles
