// The key wait in its first form: sysop type-ahead, the local keyboard and
// the caller's line, with the time-limit and carrier watch.  Idle waits give
// the processor away through the clock.
#include "terminal/input.h"

#include "session/state.h"
#include "platform/clock.h"
#include "terminal/console.h"
#include "terminal/more.h"
#include "terminal/output.h"
#include "terminal/serial.h"
#include "terminal/watchdogs.h"

namespace terminal {

namespace {
InputState g_in;
constexpr int kIdleMs = 50;
}  // namespace

InputState& input_state() { return g_in; }
void reset_input_for_tests() { g_in = InputState{}; }

void add_typeahead(char c) {
  if (!g_in.typeahead.full()) g_in.typeahead += c;
}

void flush_io() {
  com_flush_io();
  g_in.typeahead.clear();
  more_state().line_count = 9000;
}

bool key_waiting() {
  if (!g_in.typeahead.empty() || local_key_waiting()) return true;
  if (session::session_state().local_caller || !com_is_open()) return false;
  return com_byte_waiting() || !com_carrier();
}

namespace {

// One pass over every source; KEY_NONE when none had a key.  `got` tells a
// real KEY_NONE answer (a sysop key) from nothing at all.
std::uint8_t poll_once(bool& got) {
  got = true;
  auto& s = session::session_state();
  check_time_limit();
  if (s.session_ending) return KEY_CARRIER_LOST;
  if (local_key_waiting()) {
    g_in.key_from_remote = false;
    std::uint8_t k = local_read_key();
    if (k == 0 && g_in.sysop_keys_enabled) {
      handle_sysop_key();
      return KEY_NONE;
    }
    if (k == KEY_CARRIER_LOST) return KEY_NONE;
    return k;
  }
  if (more_state().line_count >= 2000) return 0x0B;
  if (!s.local_caller && com_is_open()) {
    g_in.key_from_remote = true;
    if (!com_carrier()) {
      carrier_lost_check();
      if (!com_carrier()) {
        session::end_session();
        return KEY_CARRIER_LOST;
      }
    }
    int b = com_get();
    if (b >= 0 && b != KEY_CARRIER_LOST) return static_cast<std::uint8_t>(b);
  }
  got = false;
  return KEY_NONE;
}

}  // namespace

std::uint8_t get_key() {
  if (session::session_state().session_ending) return KEY_CARRIER_LOST;
  if (!g_in.typeahead.empty()) {
    std::uint8_t k = static_cast<std::uint8_t>(g_in.typeahead[0]);
    g_in.typeahead = g_in.typeahead.view().substr(1);
    return k;
  }
  if (com_is_open()) com_drain();
  com_set_waiting_for_key(true);
  for (;;) {
    bool got = false;
    std::uint8_t k = poll_once(got);
    if (got) {
      com_set_waiting_for_key(false);
      return k;
    }
    platform::clock().idle(kIdleMs);
  }
}

std::uint8_t get_key_timed(int ms) {
  if (session::session_state().session_ending) return KEY_CARRIER_LOST;
  int waited = 0;
  for (;;) {
    if (key_waiting()) return get_key();
    if (waited >= ms) return KEY_NONE;
    int step = ms - waited < kIdleMs ? ms - waited : kIdleMs;
    platform::clock().idle(step);
    waited += step;
  }
}

}  // namespace terminal
