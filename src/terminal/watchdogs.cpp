// The watchdogs: time accounting in the host record, the event rules, the
// warnings and the carrier watch, and the hang-up and off-hook sequences.
#include "terminal/watchdogs.h"

#include <algorithm>

#include "hostfiles/door_record.h"
#include "hostfiles/system_config.h"
#include "platform/clock.h"
#include "support/dates.h"
#include "support/session_state.h"
#include "support/numbers.h"
#include "terminal/input.h"
#include "terminal/log_sink.h"
#include "terminal/more.h"
#include "terminal/output.h"
#include "terminal/serial.h"

namespace terminal {

namespace {
WatchdogState g_wd;

namespace h = hostfiles::host;
constexpr int kMaxModemLines = 50;

// The time limit and the carrier message act only in these door modes.
bool ordinary_run() {
  char m = support::session_state().door_mode_letter;
  return m == '-' || m == 'N';
}

int minute_of_day() {
  auto t = platform::clock().now();
  return t.hour * 60 + t.minute;
}

int logon_minute() { return hostfiles::host_record().i16(h::logon_minute); }

int minutes_used_at(int now) {
  int start = logon_minute();
  int used = now - start;
  if (now < start) used += 1440;
  return used;
}

int time_left_at(int now_minute) {
  auto& rec = hostfiles::host_record();
  int left = rec.i16(h::time_allowed) + rec.i16(h::conf_add_time) + rec.i16(h::credit_minutes) +
             rec.i16(h::minutes_used) - minutes_used_at(now_minute);
  // A host may allow 32767 minutes; anything added to that must not wrap the
  // 16-bit field into a negative time left.
  left = std::clamp(left, -32768, 32767);
  rec.set_i16(h::minutes_left, static_cast<std::int16_t>(left));
  return left;
}

// The host record's fields the time left is made of (and the one it is
// stored in).
constexpr std::size_t kTimeFields[] = {h::time_allowed, h::conf_add_time, h::credit_minutes,
                                       h::minutes_used, h::logon_minute,  h::minutes_left};

bool time_fields_same(const WatchdogState::TimeLeftSeen& seen) {
  const auto& rec = hostfiles::host_record();
  for (std::size_t i = 0; i < std::size(kTimeFields); ++i)
    if (rec.i16(kTimeFields[i]) != seen.fields[i]) return false;
  return true;
}

// True when the last time check's answer (time left) still holds: the same
// minute of day and the same fields.
bool time_left_still(WatchdogState::TimeLeftSeen& seen) {
  if (!seen.valid) return false;
  const std::int32_t t = platform::clock().recent_ms_of_day();
  return t >= seen.from_ms && t < seen.until_ms && time_fields_same(seen);
}

void note_time_left(WatchdogState::TimeLeftSeen& seen, const platform::LocalTime& t) {
  const auto& rec = hostfiles::host_record();
  seen.from_ms = ((t.hour * 60 + t.minute) * 60 + t.second) * 1000 + t.hundredths * 10;
  seen.until_ms = (t.hour * 60 + t.minute + 1) * 60000;
  for (std::size_t i = 0; i < std::size(kTimeFields); ++i) seen.fields[i] = rec.i16(kTimeFields[i]);
  seen.valid = true;
}

bool chat_active() {
  auto& hooks = input_hooks();
  return hooks.chat_active && hooks.chat_active();
}

// Milliseconds through the clock's idle wait, blocked for the time left
// (input that wakes it early does not shorten the wait).
void wait_ms(int ms) {
  platform::Clock& clock = platform::clock();
  const std::int64_t until = clock.elapsed_ms() + ms;
  for (std::int64_t left = ms; left > 0; left = until - clock.elapsed_ms())
    clock.idle(static_cast<int>(left));
}

// One line from the modem into cmd_line ("?" after 5 s of nothing), echoed
// on the local screen.
void read_modem_line() {
  auto& in = input_state();
  com_drain();
  in.cmd_word.clear();
  in.cmd_line.clear();
  int start = support::clock_seconds();
  while (in.cmd_line.empty()) {
    int elapsed = support::clock_seconds() - start;
    if (elapsed > 5 || elapsed < 0) {
      in.cmd_line = "?";
      break;
    }
    int b = com_get();
    if (b < 0) {
      // Until the modem's next byte (the line has just been read empty, so
      // it wakes the wait) or the next second's look at the bound.
      platform::clock().idle(1000 - platform::clock().now().hundredths * 10);
      continue;
    }
    if (b >= 32 && b <= 126) {
      in.cmd_word += static_cast<char>(b);
    } else if (b == '\n' && in.cmd_word.size() > 1) {
      in.cmd_line = in.cmd_word;
      in.cmd_word.clear();
    }
  }
  local_write(in.cmd_line.view());
  local_write(" ");
}

// A modem is behind the line and the host has not told us the caller is
// gone.  A host that has (SIGHUP, SIGTERM) kills the door a few seconds
// later: the modem's waits would cost the write-back of the caller's records.
bool modem_to_wait_for() { return com_has_modem() && !com_hangup_signalled(); }

// Why the caller's port did not open, once for each failure: otherwise the
// sysop sees only the lost carrier, or with NOCD nothing at all.
void report_port_failure() {
  const std::string& why = com_last_error();
  if (com_is_open() || why.empty() || why == g_wd.port_failure_reported) return;
  g_wd.port_failure_reported = why;
  const bool show = ordinary_run();
  if (show) new_line();
  show_and_log("Port not open: " + why, show);
}
}  // namespace

WatchdogState& watchdog_state() { return g_wd; }
void reset_watchdogs_for_tests() { g_wd = WatchdogState{}; }

int minutes_used() { return minutes_used_at(minute_of_day()); }

int time_left() { return time_left_at(minute_of_day()); }

int minutes_to_event() {
  const auto& cfg = hostfiles::system_config();
  if (!cfg.event_active) return 9999;
  std::string_view t = cfg.event_time.view();
  std::string_view hh = t.substr(0, 2);
  std::string_view mm = t.size() > 3 ? t.substr(3, 2) : std::string_view{};
  int event = support::digits_value(hh) * 60 + support::digits_value(mm);
  int start = logon_minute();
  if (event < start) event += 1440;
  int now = minute_of_day();
  if (now < start) now += 1440;
  return event - (now + cfg.event_lead_minutes);
}

bool event_check(std::uint8_t mode) {
  const auto& cfg = hostfiles::system_config();
  if (!cfg.event_active) return false;
  if (!cfg.event_no_reduce && time_left() > minutes_to_event()) {
    int to_event = minutes_to_event();
    if (g_wd.reduce_notice_pending) {
      if (!input_state().sysop_keys_enabled && g_wd.editor_message_position) g_wd.editor_message_position();
      display_macros_line("$WHITE$Time limit reduced from ($TIME$) because an event is scheduled in $5W$ minutes.",
                          {.word5 = static_cast<std::uint16_t>(to_event)});
      g_wd.reduce_notice_pending = false;
    }
    auto& rec = hostfiles::host_record();
    int adjust = rec.i16(h::conf_add_time) + to_event - rec.i16(h::minutes_left);
    rec.set_i16(h::conf_add_time, static_cast<std::int16_t>(adjust));
  }
  if (mode == 1) return time_left() >= minutes_to_event();
  return minutes_to_event() + cfg.event_lead_minutes < 1;
}

void add_time_credit(std::int32_t seconds) {
  if (g_wd.in_credit) return;
  g_wd.in_credit = true;
  std::int32_t minutes = seconds / 60;
  auto& rec = hostfiles::host_record();
  rec.set_i16(h::credit_minutes, static_cast<std::int16_t>(rec.i16(h::credit_minutes) + minutes));
  if (minutes > 0) event_check(1);
  g_wd.in_credit = false;
}

// Made after every line of output: while the answer cannot have changed
// (time was left, the minute has not turned, nothing was credited or taken)
// neither the clock nor the record is read again.
void check_time_limit() {
  if (g_wd.in_time_check) return;
  auto& s = support::session_state();
  if (!ordinary_run() || s.session_ending || time_left_still(g_wd.time_left_seen) || chat_active()) return;
  g_wd.in_time_check = true;
  const platform::LocalTime t = platform::clock().now();
  g_wd.time_left_seen.valid = false;
  if (time_left_at(t.hour * 60 + t.minute) <= 0) {
    support::end_session();
    new_line();
    show_and_log("Time Limit Exceeded!", true);
  } else {
    note_time_left(g_wd.time_left_seen, t);
  }
  g_wd.in_time_check = false;
}

void disconnect_warning() {
  int left = time_left();
  if (left == g_wd.last_warned_minutes || support::session_state().door_mode_letter != '-') return;
  g_wd.last_warned_minutes = static_cast<std::int16_t>(left);
  if (left > 4) return;
  erase_prompt_line(0);
  display_macros("$RED$Warning: Automatic disconnect in ($5W$) minute",
                 {.word5 = static_cast<std::uint16_t>(left < 0 ? 0 : left)});
  display_line(left == 1 ? "! " : "s! ");
  beep();
  input_state().typeahead.clear();
  more_state().line_count = 2000;
}

void keyboard_expired() {
  new_line();
  show_and_log("Keyboard Time Expired!", true);
  support::end_session();
}

void carrier_lost_check() {
  if (g_wd.in_carrier_check) return;
  auto& s = support::session_state();
  if (s.local_caller) {
    // No line to lose, but the host's hang-up signal still ends the session.
    if (com_hangup_signalled()) support::end_session();
    return;
  }
  g_wd.in_carrier_check = true;
  report_port_failure();
  // A remote caller without a line (the port never opened, or did not open
  // again after a program) has no carrier either: that ends the call as a
  // hang-up would, unless NOCD says the carrier is always there.
  if (!com_carrier()) {
    if (!s.session_ending && s.exit_state != -85) {
      // The second only decides whether the loss is reported: a drop seen
      // once ends the session even when the carrier comes back.  Only a
      // modem's carrier comes back; a line without one, or a caller the
      // host says has hung up, is gone for good.
      if (modem_to_wait_for()) wait_ms(1000);
      if (!com_carrier() && ordinary_run()) {
        support::end_session();
        new_line();
        show_and_log("Carrier Lost ...", true);
      }
    }
    support::end_session();
  }
  g_wd.in_carrier_check = false;
}

namespace {
constexpr std::string_view kTimeWithUsed = "$YELLOW$($GREEN$@TIMEUSED@ used, $RED$@TIMELEFT@ left$YELLOW$) ";
constexpr std::string_view kTimeLeft = "$YELLOW$($RED$@TIMELEFT@ left$YELLOW$) ";
}  // namespace

void time_prefix(bool with_used) { display_macros(with_used ? kTimeWithUsed : kTimeLeft); }

support::Str255 time_prefix_text(bool with_used) { return expand_macros(with_used ? kTimeWithUsed : kTimeLeft); }

void drop_carrier() {
  if (!com_is_open()) return;
  local_write("Drop Carrier .");
  com_release_xoff();
  com_drain();
  local_write(".");
  // The waits give a modem time to send what it holds and to hang up; with
  // no modem there is nothing to wait for.
  const bool modem = modem_to_wait_for();
  auto& rec = hostfiles::host_record();
  bool same = rec.field(h::port_speed, h::speed_width) == rec.field(h::connect_speed, h::speed_width);
  if (modem) wait_ms((support::session_state().local_caller || same) ? 100 : 5000);
  local_write(".");
  com_drop_dtr();
  if (modem) wait_ms(500);
  local_write(".  ");
}

void go_off_hook() {
  if (hostfiles::system_config().comm_port == 0 || support::session_state().local_caller) return;
  if (!com_is_open() || !modem_to_wait_for()) return;
  auto& in = input_state();
  struct ModemTalk {
    ModemTalk() { com_set_modem_talk(true); }
    ~ModemTalk() { com_set_modem_talk(false); }
  } modem_talk;
  local_write("Going Off-Hook ... ");
  int tries = 0;
  com_raise_dtr();
  for (;;) {
    ++tries;
    if (com_byte_waiting()) read_modem_line();
    com_drop_dtr();
    wait_ms(1000);
    com_raise_dtr();
    wait_ms(200);
    if (com_carrier()) break;  // a call is up
    com_write("\r");
    // A chattering line cannot keep the door here: the reads are counted too.
    int lines = 0;
    do {
      read_modem_line();
    } while (in.cmd_line != "?" && ++lines < kMaxModemLines);
    com_write(hostfiles::system_config().modem_offhook_cmd);
    com_write("\r");
    lines = 0;
    do {
      read_modem_line();
    } while (in.cmd_line[0] == 'A' && ++lines < kMaxModemLines);
    if (in.cmd_line == "OK" || in.cmd_line[0] == '?' || tries > 5) break;
  }
  local_write("\r\n");
}

}  // namespace terminal
