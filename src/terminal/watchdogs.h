// Session watchdogs: the time limit with the event reduction and the sysop's
// credit, the automatic-disconnect warning, the keyboard time-out, the carrier
// watch, and the end-of-call modem steps.  None stops the program: each sets
// session_ending and the waits unwind.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "support/shortstr.h"

namespace terminal {

struct WatchdogState {
  bool reduce_notice_pending = true;   // the event notice is shown once per session
  std::int16_t last_warned_minutes = 99;
  bool in_time_check = false;          // re-entry guards: the checks print, printing
  bool in_credit = false;              // runs new_line, new_line runs the carrier check
  bool in_carrier_check = false;
  std::string port_failure_reported;   // the port error last logged
  // The time check found time left; until the minute of day turns (by the
  // clock's recent time) or one of the fields it read changes, it would find
  // the same, and is not made again.
  struct TimeLeftSeen {
    bool valid = false;
    std::int32_t from_ms = 0, until_ms = 0;   // time of day: this window
    std::int16_t fields[6] = {};
  } time_left_seen;
  // Puts the cursor where the visual editor shows its messages (set by the
  // editor; used for the event notice while the editor runs).
  std::function<void()> editor_message_position;
};
WatchdogState& watchdog_state();
void reset_watchdogs_for_tests();

// Minutes since logon (midnight passing adds 1440) and minutes left (also
// stored in the host record's minutes-left field).
int minutes_used();
int time_left();
// Minutes until callers must be gone for the scheduled event; 9999 without one.
int minutes_to_event();
// Shortens the caller's time to the event (notice once).  Mode 1: true when
// the time left reaches the event; other modes: true when the event is due.
bool event_check(std::uint8_t mode);
// Sysop credit in seconds (whole minutes count; a gain runs the event check).
void add_time_credit(std::int32_t seconds);
// Ends the session with "Time Limit Exceeded!" when the time is up (modes "-"
// and "N" only, never during a chat).
void check_time_limit();
// "Warning: Automatic disconnect in (n) minute(s)!" once for each of the last
// five minutes (mode "-" only).
void disconnect_warning();
// "Keyboard Time Expired!" and the end of the session.
void keyboard_expired();
// Ends the session when the remote caller's carrier is gone, or when there
// is no line at all (unless NOCD); first logs why a port did not open.
void carrier_lost_check();
// The time shown before prompts: "(used, left)" or "(left)".
void time_prefix(bool with_used);
// What time_prefix sends, its colours included.
support::Str255 time_prefix_text(bool with_used);
// Hang-up at the end of a session that ends with a logoff.
void drop_carrier();
// Takes the modem off hook after the call; every modem read gives up after 5 s.
void go_off_hook();

}  // namespace terminal
