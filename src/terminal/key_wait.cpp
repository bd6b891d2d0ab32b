// The key wait (type-ahead, the sysop's input file, the local keyboard and the
// caller's line, with the time-limit, keyboard and carrier watchdogs) and
// Ctrl-K.  Idle waits give the processor away through the clock, which
// blocks in poll.
#include "terminal/input.h"

#include "hostfiles/system_config.h"
#include "platform/clock.h"
#include "support/dates.h"
#include "support/session_state.h"
#include "support/files.h"
#include "terminal/console.h"
#include "terminal/more.h"
#include "terminal/output.h"
#include "terminal/serial.h"
#include "terminal/watchdogs.h"

namespace terminal {

namespace {
InputState g_in;

// What flush_io does beside emptying the rings.
void flush_keys_and_output() {
  g_in.typeahead.clear();
  g_in.cmd_line.clear();
  more_state().line_count = 9000;
}


// The key wait's sleep, after it has read every source: until input comes,
// the next whole second (its per-second checks) or a key the console is
// still decoding times out.  Input that came after the reads wakes it at once.
void wait_for_key_or_tick() {
  int ms = 1000 - platform::clock().now().hundredths * 10;
  int hint = local_key_wait_hint_ms();
  if (hint >= 0 && hint < ms) ms = hint;
  platform::clock().wait_input(ms < 1 ? 1 : ms);
}

std::uint8_t take_typeahead() {
  auto k = static_cast<std::uint8_t>(g_in.typeahead[0]);
  g_in.typeahead = g_in.typeahead.view().substr(1);
  return k;
}

// Puts command_letter back on every way out of get_key.
struct LetterGuard {
  char letter;
  ~LetterGuard() {
    if (g_in.command_letter != letter) set_command_letter(letter);
  }
};

}  // namespace

InputState& input_state() { return g_in; }
bool caller_backspace_is_8() { return g_in.remote_sent_backspace_8; }

void reset_input_for_tests() {
  if (g_in.input_file >= 0) support::file_close(g_in.input_file);
  g_in = InputState{};
}

void add_typeahead(char c) {
  if (!g_in.typeahead.full()) g_in.typeahead += c;
}
void set_typeahead(std::string_view keys) { g_in.typeahead = keys; }
void clear_typeahead() { g_in.typeahead.clear(); }

bool key_from_remote() { return g_in.key_from_remote; }
bool reading_input_file() { return g_in.input_from_file; }
bool sysop_keys_enabled() { return g_in.sysop_keys_enabled; }
void set_sysop_keys_enabled(bool on) { g_in.sysop_keys_enabled = on; }
char command_letter() { return g_in.command_letter; }

void flush_io() {
  // After the caller's Ctrl-K the rings hold only what came after it.
  if (com_is_open() && !g_in.line_flushed) com_flush_io();
  g_in.line_flushed = false;
  flush_keys_and_output();
}

void caller_ctrl_k() {
  flush_keys_and_output();
  g_in.line_flushed = true;
}

bool open_input_file(std::string_view name) {
  close_input_file();
  int h = support::file_open(name, support::kModeRead);
  if (h < 0) return false;
  g_in.input_file = h;
  g_in.input_from_file = true;
  return true;
}

void close_input_file() {
  if (g_in.input_file >= 0) support::file_close(g_in.input_file);
  g_in.input_file = -1;
  g_in.input_from_file = false;
}

bool key_waiting() {
  if (!g_in.typeahead.empty() || local_key_waiting()) return true;
  if (support::session_state().local_caller) return false;
  return com_byte_waiting() || !com_carrier();
}

std::uint8_t get_key() {
  LetterGuard guard{g_in.command_letter};
  auto& s = support::session_state();
  if (s.session_ending) return KEY_CARRIER_LOST;
  if (!g_in.typeahead.empty()) return take_typeahead();
  if (g_in.input_from_file) {
    std::uint8_t b = 0;
    if (g_in.input_file >= 0 && support::file_read(g_in.input_file, &b, 1) == 1) {
      g_in.key_from_remote = false;
      return b;
    }
    close_input_file();
  }
  if (com_is_open()) {
    com_drain();
    com_set_waiting_for_key(true);
  }
  struct XoffGuard {
    ~XoffGuard() {
      if (com_is_open()) com_set_waiting_for_key(false);
    }
  } xoff_guard;

  g_in.line_flushed = false;
  const int limit = 60 * hostfiles::system_config().kbd_timeout_minutes;
  int start = support::clock_seconds();
  int last = -1;
  for (;;) {
    check_time_limit();
    if (s.session_ending) return KEY_CARRIER_LOST;
    // Type-ahead put there during the wait (a macro key, a test) is read first too.
    if (!g_in.typeahead.empty()) return take_typeahead();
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
    if (more_state().line_count >= 2000) return KEY_CTRL_K;
    if (!s.local_caller) {
      g_in.key_from_remote = true;
      if (!com_carrier()) {
        carrier_lost_check();
        if (!com_carrier()) return KEY_CARRIER_LOST;
      }
      int b = com_get();
      if (b == 8) g_in.remote_sent_backspace_8 = true;
      if (b >= 0 && b != KEY_CARRIER_LOST) return static_cast<std::uint8_t>(b);
      if (g_in.line_flushed) return KEY_CTRL_K;  // not a moment's sleep first
    } else if (com_hangup_signalled()) {
      carrier_lost_check();
      return KEY_CARRIER_LOST;
    }
    int now = support::clock_seconds();
    int elapsed = now - start;
    if (elapsed < 0 || elapsed > 9999) {
      elapsed = 0;
      start = now;
    }
    if (elapsed == last) {
      wait_for_key_or_tick();
      continue;
    }
    last = elapsed;
    if (limit > 0 && elapsed >= limit) {
      keyboard_expired();
      return KEY_CARRIER_LOST;
    }
    int m = elapsed % 60;
    if (m == 2 || m == 30 || m == 55 || m == 58) {
      if (input_hooks().draw_status) input_hooks().draw_status(0);
      if (elapsed >= 55 && input_hooks().chat_active && input_hooks().chat_active()) start = now;
      if (limit > 0 && limit - elapsed < 90) emit("\x07");
    }
  }
}

std::uint8_t get_key_timed(int ms) {
  if (support::session_state().session_ending) return KEY_CARRIER_LOST;
  const std::int64_t start = platform::clock().elapsed_ms();
  for (;;) {
    if (g_in.input_from_file || key_waiting()) return get_key();
    std::int64_t waited = platform::clock().elapsed_ms() - start;
    if (waited >= ms) return KEY_NONE;
    int step = static_cast<int>(ms - waited);
    int hint = local_key_wait_hint_ms();
    if (hint >= 0 && hint < step) step = hint;
    platform::clock().wait_input(step < 1 ? 1 : step);
  }
}

}  // namespace terminal
