// The More counter and the "Press (Enter) to continue:" pause in their first
// form: the pause reads a line until Enter (or the end of the session).
#include "terminal/more.h"

#include "hostfiles/users.h"
#include "session/state.h"
#include "terminal/input.h"
#include "terminal/output.h"

namespace terminal {

namespace {
MoreState g_more;

// Reads keys until Enter, echoing printable ones; the end of the session
// ends it too.
std::size_t read_until_enter() {
  auto& in = input_state();
  in.cmd_line.clear();
  for (;;) {
    std::uint8_t k = get_key();
    if (k == '\r' || k == KEY_CARRIER_LOST || session::session_state().session_ending) break;
    if (k == 0x0B) { more_state().line_count = 1; continue; }
    if ((k == 8 || k == 127) && !in.cmd_line.empty()) {
      in.cmd_line.truncate(in.cmd_line.size() - 1);
      emit("\b \b");
    } else if (k >= 32 && k < 255 && !in.cmd_line.full()) {
      in.cmd_line += static_cast<char>(k);
      emit_char(k);
    }
  }
  std::size_t typed = in.cmd_line.size();
  in.cmd_line.clear();
  return typed;
}
}  // namespace

MoreState& more_state() { return g_more; }
void reset_more_for_tests() { g_more = MoreState{}; }

void more_pause() {
  new_line();
  auto& in = input_state();
  in.cmd_word.clear();
  in.cmd_line.clear();
  if (output_state().capture_active) return;
  display_macros("$YELLOW$Press (Enter) to continue: $GREEN$");
  std::size_t typed = read_until_enter();
  erase_prompt_line(static_cast<int>(typed));
  g_more.line_count = 1;
}

void force_more() {
  g_more.screen_moved = false;
  int page = hostfiles::current_user().record.u8(hostfiles::user::page_length);
  g_more.line_count = static_cast<std::int16_t>(page + 1);
}

void erase_prompt_line(int extra) {
  auto& out = output_state();
  if (out.graphics) {
    display("\r\x1b[K");
  } else {
    emit_char('\r');
    emit_spaces((extra + static_cast<int>(out.current_line.size())) % 256);
    emit_char('\r');
  }
  default_colour();
}

bool more_check() {
  auto& s = session::session_state();
  return s.session_ending || g_more.line_count >= 1000;
}

}  // namespace terminal
