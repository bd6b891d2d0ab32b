// The logoff by the door and its report: call statistics in the caller's
// record, the logoff screen, the callers log lines, the logoff batch, the
// scheduled event and the end-after-this-caller marks.
#include "session/logoff.h"

#include <algorithm>
#include <string>

#include "hostfiles/door_record.h"
#include "hostfiles/system_config.h"
#include "hostfiles/users.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "session/external.h"
#include "session/filecopy.h"
#include "session/hooks.h"
#include "session/log.h"
#include "support/session_state.h"
#include "support/dates.h"
#include "support/files.h"
#include "support/paths.h"
#include "support/settings.h"
#include "terminal/input.h"
#include "terminal/more.h"
#include "terminal/output.h"
#include "terminal/watchdogs.h"

namespace session {

namespace {

constexpr std::int16_t kLogoffDone = -85;

// The event test in its due-now form, without the time reduction the full
// check may make: the caller is leaving, so there is nothing left to shorten.
bool event_due_now() {
  const auto& cfg = hostfiles::system_config();
  if (!cfg.event_active) return false;
  return terminal::minutes_to_event() + cfg.event_lead_minutes < 1;
}

void run_event_handover() {
  show_and_log("Scheduled Event ran at @SYSTIME@", false);
  log_line(kAsterisks);
  const auto& dir = support::session_state().system_dir;
  move_file(support::in_dir(dir, "EVENT.SYS"), support::in_dir(dir, "EVENT.BAT"));
  support::session_state().event_ran = true;
}

}  // namespace

LogoffMinutes logoff_minutes(int logon_minute, int now_minute) {
  LogoffMinutes m;
  int start = logon_minute;
  m.session = now_minute - start + 1;
  if (now_minute < start) {
    m.session += 1440;
    start = 0;
  }
  m.today = now_minute - start + 1;
  return m;
}

void logoff() {
  if (support::setting(support::Setting::pcb_g)) return;
  auto& s = support::session_state();
  auto& host = hostfiles::host_record();
  auto& rec = hostfiles::current_user().record;

  const auto& cmd = terminal::cmd_line();
  bool quick = (!cmd.empty() && cmd[0] == 'Q') || s.door_mode_letter == 'G';

  support::ShortStr<6> today = support::today_yymmdd();
  while (today.size() < 6) today += ' ';
  if (rec.field(hostfiles::user::last_date, hostfiles::user::date_width) != today.view()) {
    rec.set_field(hostfiles::user::last_date, hostfiles::user::date_width, today.view());
    rec.set_u16(hostfiles::user::minutes_today, 0);
  }
  rec.set_field(hostfiles::user::last_time, hostfiles::user::time_width,
                host.field(hostfiles::host::logon_time, hostfiles::host::logon_time_width));

  auto now = platform::clock().now();
  LogoffMinutes m = logoff_minutes(host.i16(hostfiles::host::logon_minute), now.hour * 60 + now.minute);
  const int before = rec.u16(hostfiles::user::minutes_today);
  int today_total = before + m.today - host.i16(hostfiles::host::credit_minutes);
  // Time the sysop gave is more than this call used: nothing was used today,
  // never a negative count (which the host would read as 65,000 minutes).
  if (today_total < 0) today_total = 0;
  // Time taken away is not time used: the count grows by this call's length
  // at most, and never wraps.
  today_total = std::min({today_total, before + m.today, 0xFFFF});
  rec.set_u16(hostfiles::user::minutes_today, static_cast<std::uint16_t>(today_total));

  terminal::more_state().line_count = terminal::kLinesLogoff;
  if (quick) {
    host.set_field(hostfiles::host::connect_speed, hostfiles::host::speed_width,
                   host.field(hostfiles::host::port_speed, hostfiles::host::speed_width));
  } else {
    if (auto& show = session_hooks().show_logoff_screen) show(hostfiles::system_config().logoff_screen);
  }
  logoff_report(static_cast<std::int16_t>(m.session));

  if (event_due_now()) run_event_handover();
  s.exit_state = kLogoffDone;

  if (host.u8(hostfiles::host::sysop_next) == 'X') {
    support::file_create_empty(support::in_dir(s.system_dir, "ENDPCB"));
  }
  if (hostfiles::system_config().exit_after_call && host.u8(hostfiles::host::sysop_next) == ' ') {
    host.set_u8(hostfiles::host::sysop_next, 'X');
  }
}

void logoff_report(std::int16_t minutes) {
  auto& s = support::session_state();
  terminal::new_line();
  show_and_log("Minutes Used: $5W$", true, {.word5 = static_cast<std::uint16_t>(minutes)});
  terminal::new_line();

  auto batch = support::in_dir(s.system_dir, "$$logoff.bat");
  if (support::file_exists(batch)) run_external_script(batch);
  terminal::default_colour();

  const char* reason = "Normally";
  if (s.door_mode_letter == 'G') reason = "Automatically";
  else if (s.session_ending && s.exit_state != kLogoffDone) reason = "Abnormally";
  std::string text = "@SYSDATE@ (@SYSTIME@) ";
  if (hostfiles::system_config().multi_node) text += "($NODE$)";
  text += " $NAME$ Off ";
  text += reason;
  log_line(text);
  log_line(kAsterisks);
}

}  // namespace session
