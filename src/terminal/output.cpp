// emit and the line and text operations above it.  Channel order matters:
// the caller's line gets a text before the local screen, so a leading bell
// withheld from the sysop still reaches the caller.
#include "terminal/output.h"

#include <string>

#include "hostfiles/door_record.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "support/fatal.h"
#include "support/session_state.h"
#include "support/settings.h"
#include "terminal/console.h"
#include "terminal/debug_file.h"
#include "terminal/hooks.h"
#include "terminal/input.h"
#include "terminal/more.h"
#include "terminal/printer.h"
#include "terminal/serial.h"
#include "terminal/watchdogs.h"

namespace terminal {

namespace {

OutputState g_out;
OutputHooks& hooks() { return terminal_hooks().output; }

void to_local_screen(std::string_view s) {
  if (hooks().local_screen) hooks().local_screen(s);
  else console_write(s);
}

void to_serial(std::string_view s) {
  if (hooks().serial) hooks().serial(s);
  else com_write(s);
}

// The keyboard poll of every emit: the sysop's keys act even during output.
void poll_local_keyboard() {
  if (!local_key_waiting()) return;
  std::uint8_t k = local_read_key();
  InputState& in = input_state();
  if (k == 0 && in.sysop_keys_enabled) {
    handle_sysop_key();
    return;
  }
  if (k == 0x0B) { flush_io(); return; }
  if (k == KEY_CARRIER_LOST) return;
  add_typeahead(static_cast<char>(k));
}

bool translation_echo_on() {
  return support::setting_on(support::Setting::keltrns);
}

void translation_echo(std::string_view s) {
  if (s.size() < 3 || !translation_echo_on()) return;
  Str255 t = "{";
  t += s;
  t += "}";
  emit(t.view());
  new_line();
}

}  // namespace

OutputState& output_state() { return g_out; }
void reset_output_for_tests() { g_out = OutputState{}; }

void set_local_screen_sink(std::function<void(std::string_view)> sink) { hooks().local_screen = std::move(sink); }
void set_serial_sink(std::function<void(std::string_view)> sink) { hooks().serial = std::move(sink); }
void set_sysop_key_handler(std::function<void()> handler) { hooks().sysop_key = std::move(handler); }

void handle_sysop_key() {
  if (hooks().sysop_key) hooks().sysop_key();
  else if (local_key_waiting()) local_read_key();  // the scan code, unused
}

void emit(std::string_view text) {
  MoreState& more = more_state();
  if (more.line_count > 8000) {
    more.line_count = 2000;
    display_macros_line("^K");
  }
  poll_local_keyboard();
  if (text.empty()) return;
  if (text.size() > 255) text = text.substr(0, 255);

  if (g_out.capture_active) {
    if (!g_out.capture_write || !g_out.capture_write(text)) {
      // The report must reach the people, not the capture that just failed.
      g_out.capture_active = false;
      support::fatal_error("Disk Full! Writing DIVE capture...");
    }
    return;
  }
  const auto& sess = support::session_state();
  if (!sess.local_caller) to_serial(text);
  if (sess.debug_copy && debug_file_open()) debug_write(text);
  if (g_out.printer_echo) print_text(text);

  const auto& rec = hostfiles::host_record();
  if (text[0] == '\a' && rec.u8(hostfiles::host::caller_alarm) == ' ') text.remove_prefix(1);
  if (!text.empty() && text[0] == '\r') g_out.current_line.clear();
  else g_out.current_line += text;
  if (rec.u8(hostfiles::host::display) == '-' && !text.empty()) to_local_screen(text);
}

void emit_char(std::uint8_t c) {
  char ch = static_cast<char>(c);
  emit(std::string_view(&ch, 1));
}

void beep() { emit_char(7); }

void emit_spaces(int count) {
  if (count <= 0) return;
  if (count > 255) count = 255;
  emit(std::string(static_cast<std::size_t>(count), ' '));
}

void new_line() {
  const auto& sess = support::session_state();
  // Let the caller's line catch up; bounded by the carrier and by a stall
  // limit, so a caller holding XOFF cannot hang the door here.
  if (!sess.local_caller && com_tx_count() > com_tx_low_mark()) com_wait_tx_down_to(com_tx_low_mark());
  if (!com_carrier_unchanged()) carrier_lost_check();
  // One emit for both: the same bytes reach every channel, and current_line
  // is left empty (a separate LF would stay in it and come back as an extra
  // line feed when a prompt is redrawn).
  emit("\r\n");
  if (!g_out.capture_active) ++more_state().line_count;
}

void display(std::string_view s) {
  translation_echo(s);
  emit(s);
}

void display_line(std::string_view s) {
  display(s);
  new_line();
}

void display_macros(std::string_view s, const support::Placeholders& ph) {
  translation_echo(s);
  Str255 t = expand_macros(s, ph);
  emit(t.view());
}

void display_macros_line(std::string_view s, const support::Placeholders& ph) {
  display_macros(s, ph);
  new_line();
}

void local_write(std::string_view s) { to_local_screen(s); }

}  // namespace terminal
