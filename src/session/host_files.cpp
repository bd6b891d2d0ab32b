// The host's files read and written for the session, with their reports.
#include "session/host_files.h"

#include <string>
#include <utility>

#include "hostfiles/call_files.h"
#include "hostfiles/door_record.h"
#include "hostfiles/system_config.h"
#include "hostfiles/users.h"
#include "session/fatal.h"
#include "session/log.h"
#include "support/dates.h"
#include "support/session_state.h"
#include "support/settings.h"
#include "support/files.h"
#include "support/paths.h"
#include "terminal/console.h"
#include "terminal/input.h"
#include "terminal/output.h"
#include "terminal/serial.h"
#include "terminal/watchdogs.h"

namespace session {

namespace {

// The host's form as KELHOST names it; a name the door does not know is said
// on the console and read as PCBoard's form.
hostfiles::HostForm host_form() {
  const std::string given = support::setting_text(support::Setting::kelhost);
  std::string name = given;
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  if (name == "wwiv") return hostfiles::HostForm::Wwiv;
  if (!name.empty() && name != "pcboard") {
    const std::string w = "Warning: KELHOST=" + given + " is not pcboard or wwiv; PCBOARD.SYS read as PCBoard's";
    terminal::local_write(w + "\r\n");
    terminal::headless_report(w);
  }
  return hostfiles::HostForm::Pcboard;
}

}  // namespace

void log_host_corrections() {
  auto& dr = hostfiles::door_record();
  if (dr.corrections_logged || dr.corrections == 0) return;
  dr.corrections_logged = true;
  std::string line = "PCBOARD.SYS fixed:";
  const char* sep = " ";
  for (auto [bit, what] : {std::pair{hostfiles::kLogonMinute, "logon minute"}, {hostfiles::kLogonTime, "logon time"},
                           {hostfiles::kOverADay, "over a day"}, {hostfiles::kNulPadding, "NULs"}}) {
    if (!(dr.corrections & bit)) continue;
    line += sep;
    line += what;
    sep = ", ";
  }
  log_line(line);
}

void load_host_record() {
  auto& s = support::session_state();
  auto& dr = hostfiles::door_record();
  const hostfiles::HostRecord& r = hostfiles::host_record();
  // Read again after a program: the configuration and the log are there.
  const bool again = dr.reading_settled;
  if (!again) {
    dr.reading.form = host_form();
    dr.reading.start_minute = support::clock_minutes();
    dr.reading.start_time = support::time_str().view();
    dr.reading_settled = true;
  }
  if (!hostfiles::read_host_record(s.system_dir, dr.reading)) {
    const char mode = s.door_mode_letter;
    if (mode == '-' || mode == 'N' || mode == 'R') support::file_delete(support::in_dir(s.system_dir, "$DOOR.BAT"));
    fatal_error("Not Logged In or Invalid User Number in PCBOARD.SYS! U=$6W$", {.word6 = r.u16(hostfiles::host::user_number)});
  }
  // "Local" is a caller at the console, unless the host has handed the door
  // a line (KELCOMM): some Linux hosts write "Local" for every caller, and
  // the caller on that line must see the door.
  s.local_caller = r.u8(hostfiles::host::connect_speed) == 'L' && !terminal::com_line_named();
  terminal::output_state().graphics = hostfiles::door_record().graphics;
  if (again) log_host_corrections();
}

void save_host_record(bool after_logoff) {
  auto& s = support::session_state();
  if (hostfiles::write_host_record(s.system_dir, after_logoff)) return;
  if (s.local_session) return;  // a local run has no host record
  log_line("PCBOARD.SYS not written back: it was not read whole");
}

void load_system_config() {
  hostfiles::read_system_config(support::session_state().system_dir);
  const hostfiles::SystemConfig& c = hostfiles::system_config();
  if (!c.version_14) terminal::local_write("Warning: not tested with this version of PCBoard!\r\n");
  for (const std::string& w : c.warnings) {
    terminal::local_write("Warning: " + w + "\r\n");
    terminal::headless_report("Warning: " + w);
  }
  terminal::set_default_colour(c.default_intensity_text.view(), c.default_colour_text.view());
}

void load_caller() {
  const hostfiles::CallerSearch found = hostfiles::load_current_user(support::session_state().local_session);
  if (found.loaded) return;
  if (found.beyond_limit)
    fatal_error("Caller $3$ is USERS record $7L$: past 65,535, the highest record PCBOARD.SYS and PCBNDX can name",
                {.text3 = found.name, .long7 = static_cast<std::int32_t>(found.beyond_limit)},
                "the door takes callers in records 1 to 65,535 only; " + found.name + " needs a record number up to 65,535");
  fatal_error("Caller $3$ is not USERS record $5W$ ($4$), nor in the user index",
              {.text3 = found.name, .text4 = found.there, .word5 = found.number});
}

void save_caller() {
  terminal::time_left();  // rewrites the minutes left in the host record
  hostfiles::save_current_user();
}

namespace {

// The caller has gone (a lost carrier, or the host's hang-up signal ends
// the session): nobody is left to wait for.
bool call_over() {
  terminal::carrier_lost_check();
  return support::session_state().session_ending;
}

}  // namespace

hostfiles::ConferenceTableEvents conference_table_events() {
  return {
      .waiting =
          [] {
            if (call_over()) return false;
            terminal::display("*");
            return true;
          },
      .still_waiting = [] { return !call_over(); },
      .note = [](std::string_view line) { show_and_log(line, false); },
  };
}

void take_door_command() {
  terminal::input_state().cmd_line.clear();
  terminal::input_state().cmd_line = hostfiles::read_door_command(support::session_state().system_dir);
}

}  // namespace session
