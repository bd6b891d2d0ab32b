// The watchdogs' first form: enough for start-up, output and the key wait.
#include "terminal/watchdogs.h"

#include "hostfiles/door_record.h"
#include "platform/clock.h"
#include "session/log.h"
#include "session/state.h"
#include "terminal/output.h"
#include "terminal/serial.h"

namespace terminal {

namespace {
bool g_in_time_check = false;
bool g_in_carrier_check = false;

bool ordinary_run() {
  char m = session::session_state().door_mode_letter;
  return m == '-' || m == 'N';
}
}  // namespace

int minutes_used() {
  auto t = platform::clock().now();
  int now = t.hour * 60 + t.minute;
  int start = static_cast<std::int16_t>(hostfiles::host_record().u16(hostfiles::host::logon_minute));
  int used = now - start;
  if (now < start) used += 1440;
  return used;
}

int time_left() {
  auto& rec = hostfiles::host_record();
  namespace h = hostfiles::host;
  int left = rec.i16(h::time_allowed) + rec.i16(h::conf_add_time) + rec.i16(h::credit_minutes) +
             rec.i16(h::minutes_used) - terminal::minutes_used();
  rec.set_i16(h::minutes_left, static_cast<std::int16_t>(left));
  return left;
}

void check_time_limit() {
  if (g_in_time_check) return;
  g_in_time_check = true;
  auto& s = session::session_state();
  if (ordinary_run() && time_left() <= 0 && !s.session_ending) {
    session::end_session();
    new_line();
    session::show_and_log("Time Limit Exceeded!", true);
  }
  g_in_time_check = false;
}

void carrier_lost_check() {
  if (g_in_carrier_check) return;
  auto& s = session::session_state();
  if (s.local_caller || !com_is_open() || com_carrier()) return;
  g_in_carrier_check = true;
  if (!s.session_ending && s.exit_state != -85) {
    // One second's grace only decides whether the loss is reported.
    for (int waited = 0; waited < 1000 && !com_carrier(); waited += 50) platform::clock().idle(50);
    if (!com_carrier() && ordinary_run()) {
      session::end_session();
      new_line();
      session::show_and_log("Carrier Lost ...", true);
    }
  }
  session::end_session();
  g_in_carrier_check = false;
}

void drop_carrier() {
  if (!com_is_open()) return;
  local_write("Drop Carrier .");
  com_release_xoff();
  com_drain();
  local_write(".");
  auto& rec = hostfiles::host_record();
  bool same = rec.field(hostfiles::host::port_speed, 5) == rec.field(hostfiles::host::connect_speed, 5);
  int wait = (session::session_state().local_caller || same) ? 100 : 5000;
  for (int w = 0; w < wait; w += 100) platform::clock().idle(100);
  local_write(".");
  com_drop_dtr();
  for (int w = 0; w < 500; w += 100) platform::clock().idle(100);
  local_write(".  ");
}

void go_off_hook() {}

}  // namespace terminal
