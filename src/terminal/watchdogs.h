// Session watchdogs in their first form: the carrier watch, the time limit
// and the end-of-call modem steps.  Each ends a session by setting
// session_ending, never by stopping the program.
#pragma once

namespace terminal {

// Minutes since logon (midnight passing adds 1440) and minutes left.
int minutes_used();
int time_left();
// Ends the session with "Time Limit Exceeded!" when the time is up (ordinary
// door runs only).
void check_time_limit();
// Ends the session when the remote caller's carrier is gone.
void carrier_lost_check();
// Hang-up at the end of a session that ends with a logoff.
void drop_carrier();
// Taking the modem off hook after the call (not done on this system yet).
void go_off_hook();

}  // namespace terminal
