// Start-up of the session, in the fixed order the rest of the door relies on.
#include "session/start.h"

#include <string>

#include "hostfiles/call_files.h"
#include "hostfiles/door_record.h"
#include "hostfiles/system_config.h"
#include "hostfiles/users.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/signals.h"
#include "session/door_config.h"
#include "session/fatal.h"
#include "session/hooks.h"
#include "session/host_files.h"
#include "session/log.h"
#include "support/session_state.h"
#include "support/dates.h"
#include "support/files.h"
#include "support/paths.h"
#include "support/settings.h"
#include "support/textfile.h"
#include "terminal/console.h"
#include "terminal/debug_file.h"
#include "terminal/input.h"
#include "terminal/output.h"
#include "terminal/serial.h"
#include "terminal/watchdogs.h"

namespace session {

namespace {

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

std::string current_dir() { return platform::fs_current_dir(); }

void local_path() {
  auto& s = support::session_state();
  s.door_mode_letter = 'K';
  s.home_dir = current_dir();
  apply_local_defaults();
  // The host would hand over the minutes left with the record; counted here
  // from the local allowance, so the status area and @TIMELEFT@ show real
  // minutes from the start (blanks would read as 8,224).
  terminal::time_left();
  load_system_config();
  load_caller();
  if (hostfiles::system_config().local_graphics) {
    terminal::output_state().graphics = true;
    hostfiles::door_record().graphics = true;
    hostfiles::host_record().set_u8(hostfiles::host::graphics, 'Y');
  }
  std::string line = "@SYSDATE@ (@SYSTIME@) ";
  if (hostfiles::system_config().multi_node) line += "($NODE$)";
  line += " SYSOP (Local) ";
  line += s.program_name.view();
  log_line(line);
}

// The program's real name and arguments, whatever argument 1 was.
void print_usage() {
  terminal::local_write(std::string("\r\n") + kUsageLine + "\r\n" + kExampleLine + "\r\n");
  terminal::headless_report(kUsageLine);
  terminal::headless_report(kExampleLine);
}

void open_port() {
  auto& s = support::session_state();
  if (s.local_caller) return;
  auto& sc = terminal::serial_config();
  sc.ignore_cts = hostfiles::system_config().ignore_cts;
  sc.strip_high_bit = hostfiles::door_record().seven_bit_line;
  if (terminal::com_open(hostfiles::system_config().comm_port, s.use_bios_serial)) return;
  // A line that is not there at the start is the sysop's setting, not a
  // caller who hung up: say which line and why, and end without charging the
  // caller.  NOCD (the carrier is always there) still runs without a line.
  if (support::setting(support::Setting::nocd)) return;
  const auto& comm = support::setting(support::Setting::kelcomm);
  std::string detail = terminal::com_last_error();
  detail += comm ? " (KELCOMM=" + *comm + ")"
                 : " (KELCOMM is not set; PCBOARD.DAT names COM" +
                       std::to_string(hostfiles::system_config().comm_port) + ")";
  fatal_error("Can't open the caller's line", detail);
}

void debug_first_line() {
  auto& s = support::session_state();
  if (!s.debug_copy || !terminal::debug_file_open()) return;
  std::string d(support::date_str().view());
  d += " ";
  d += support::time_str().view();
  d += " (";
  d += hostfiles::door_record().connect_speed_text.view();
  d += ") ";
  d += hostfiles::current_user().full_name.view();
  d += "\r\n";
  terminal::debug_write(d);
}

}  // namespace

void store_arguments(const std::vector<std::string>& args) {
  support::SessionState& s = support::session_state();
  s.args = args;
  if (args.size() >= 1) s.config_file_name = args[0];
  if (args.size() >= 2) {
    s.system_dir = args[1];
    // A drive root such as C:\ is kept as C: so joining names adds the backslash.
    if (s.system_dir.size() == 3) s.system_dir.resize(2);
  }
  if (args.size() >= 3 && !args[2].empty()) {
    s.door_mode_letter = args[2][0];
    s.more_prompts_off = args[2].size() == 2 && args[2][1] == 'G';
  }
  s.local_session = !args.empty() && args.back() == "LOCAL";
}

void init_modules(const std::vector<std::string>& args) {
  // A host may hang up (SIGHUP, SIGTERM) while the door is still starting.
  platform::install_hangup_signals();
  auto& s = support::session_state();
  if (auto dbg = support::setting(support::Setting::keldebug); dbg && *dbg == "ON") s.debug_copy = true;
  support::init_file_layer();
  if (auto pcb = support::setting(support::Setting::pcb)) s.pcb_env = upper(*pcb);
  // The session records: the host record image with its defaults, the rest zero-filled.
  hostfiles::reset_door_record();
  hostfiles::reset_system_config();
  hostfiles::reset_users();
  hostfiles::reset_door_files();
  terminal::cmd_line().clear();
  store_arguments(args);
}

void apply_local_defaults() {
  auto& rec = hostfiles::host_record();
  auto& dr = hostfiles::door_record();
  namespace h = hostfiles::host;
  auto t = platform::clock().now();
  dr.connect_speed_text = "Local";
  dr.first_name = "SYSOP";
  rec.set_field(h::logon_time, h::logon_time_width, support::time_str().view());
  rec.set_flag2(h::caller_alarm, true);
  rec.set_u16(h::user_number, 1);
  rec.set_u16(h::logon_minute, static_cast<std::uint16_t>(t.hour * 60 + t.minute));
  rec.set_u16(h::time_allowed, 120);
  rec.set_u16(h::conf_add_time, 0);
  rec.set_u16(h::credit_minutes, 0);
  rec.set_u16(h::minutes_used, 0);
  rec.set_u8(h::conference, 0);
  rec.set_field(h::full_name, h::full_name_width, "SYSOP");
  rec.set_u8(h::graphics, 'N');
  dr.graphics = false;
  terminal::output_state().graphics = false;
}

void driver_test() {
  auto& s = support::session_state();
  s.home_dir = current_dir();
  s.use_bios_serial = true;
  if (s.config_file_name == "NONE") return;
  DoorConfig cfg;
  if (read_door_config(cfg) != 0) {
    fatal_error("[$5W$] Can't open: $3$", {.text3 = s.config_file_name, .word5 = 10000},
                support::describe_file_failure());
  }
  std::string first = upper(cfg.driver.str());
  if (!s.local_caller && !first.empty() && (first[0] == 'I' || first[0] == 'H')) s.use_bios_serial = false;
}

void start_session() {
  auto& s = support::session_state();
  s.program_name = support::base_name(s.args.empty() ? std::string_view() : std::string_view(s.args[0])).view();

  platform::install_break_handling();
  trap_runtime_error();

  if (s.args.size() < 2) {
    print_usage();
    fatal_error(" Invalid command parameters");
  }

  if (s.local_session) {
    local_path();
  } else {
    load_host_record();
    load_system_config();
    log_host_corrections();
    driver_test();
    load_caller();
  }

  terminal::console_init();
  open_port();
  terminal::carrier_lost_check();
  if (auto& start = session_hooks().start_status_area) start();

  hostfiles::set_door_file_names(s.system_dir);
  if (s.debug_copy) terminal::open_debug_file();
  terminal::cmd_line().clear();
  terminal::cmd_word().clear();
  debug_first_line();
  terminal::check_time_limit();
  // A scheduled event shortens the caller's time now, so the first screen
  // already shows the reduced time and the caller is gone before the event.
  terminal::event_check(1);
}

}  // namespace session
