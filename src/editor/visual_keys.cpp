// The full-screen editor's keys: PC scan codes and ANSI/VT escape sequences
// translated to the WordStar-style control keys, what each key does, and the
// editing loop until Escape, Ctrl-U or the end of the session.
#include <algorithm>
#include <functional>

#include "display/display_file.h"
#include "editor/entry.h"
#include "editor/hooks.h"
#include "editor/line_editor.h"
#include "editor/visual_parts.h"
#include "support/session_state.h"
#include "sysop/keys.h"
#include "terminal/escape_keys.h"
#include "terminal/input.h"
#include "terminal/more.h"
#include "terminal/output.h"
#include "terminal/watchdogs.h"

namespace editor {

using namespace vis;

namespace {


constexpr std::uint8_t kNone = terminal::KEY_NONE;

void page_down() {
  if (state().window_top + state().window_height >= max_lines()) return;
  cur() = static_cast<std::int16_t>(std::min(cur() + state().scroll_step, max_lines()));
  scroll_window(state().scroll_step);
}

void page_up() {
  if (state().window_top < 2) return;
  cur() = static_cast<std::int16_t>(std::max(cur() - state().scroll_step, 1));
  scroll_window(-state().scroll_step);
}

void reformat_key() {
  reformat_paragraph();
  count_msg_lines();
  while (cur() <= lines().count && cur() < max_lines() && cur_line().empty()) ++cur();
  while (row_of(cur()) - kFirstWindowRow > state().window_height - 2) state().window_top += state().scroll_step;
  scroll_window(0);
}

// Something printed over the screen (help, the captured message, quoting).
void over_the_screen_then_redraw(void (*body)()) {
  terminal::more_state().line_count = 2;
  body();
  draw_editor_screen();
}

// A key that types itself.
bool typed_char(std::uint8_t key) { return (key >= 32 && key <= 126) || (key >= 128 && key <= 254); }

std::uint8_t from_scan(std::uint8_t scan) {
  switch (scan) {
    case 115: return 1;   // Ctrl-Left
    case 81: return 3;    // PgDn
    case 77: return 4;    // Right
    case 72: return 5;    // Up
    case 116: return 6;   // Ctrl-Right
    case 83: return 7;    // Del
    case 79: return 16;   // End
    case 73: return 18;   // PgUp
    case 75: return 19;   // Left
    case 82: return 22;   // Ins
    case 71: return 23;   // Home
    case 80: return 24;   // Down
    default: return 0;
  }
}

void sysop_key(std::uint8_t scan) {
  if (auto& handler = editor_hooks().sysop_key) handler(scan);
  else sysop::sysop_key(scan);
}

}  // namespace

void set_editor_sysop_key(std::function<void(std::uint8_t)> handler) { editor_hooks().sysop_key = std::move(handler); }

std::uint8_t read_visual_key() {
  std::uint8_t k = terminal::get_key();
  if (ending()) return terminal::KEY_CARRIER_LOST;
  const auto& sess = support::session_state();
  if (k == 0) {
    const bool remote = terminal::key_from_remote();
    const std::uint8_t scan = terminal::get_key();
    if (ending()) return terminal::KEY_CARRIER_LOST;
    if (sess.local_caller || remote) {
      if (std::uint8_t c = from_scan(scan)) return c;
      if (!remote) sysop_key(scan);
      return kNone;
    }
    sysop_key(scan);
    return kNone;
  }
  if (k == 27 && !sess.local_caller) {
    const terminal::EscapeSequence seq = terminal::read_escape_sequence();
    if (ending()) return terminal::KEY_CARRIER_LOST;
    using Kind = terminal::EscapeSequence::Kind;
    if (seq.kind == Kind::Alone) return 27;
    if (std::uint8_t c = terminal::editing_key(seq)) return c;
    // ESC and a key that starts no sequence: the key as if typed alone.  A
    // whole sequence the table does not know is no key, not its bytes typed.
    return seq.kind == Kind::Other ? seq.final_key : kNone;
  }
  // Backspace of a terminal that sends DEL for it deletes to the left; DEL
  // stays the table's delete-under-the-cursor for a caller whose Backspace
  // has been seen to send 8 (its DEL is then its Delete key).
  if (k == 127 && terminal::key_from_remote() && !terminal::caller_backspace_is_8()) return 8;
  return k;
}

void perform_key(std::uint8_t key) {
  VisualState& v = state();
  if (!typed_char(key) && key != 9 && key != 10 && key != 13) v.no_room = false;
  switch (key) {
    case 1: word_left(); break;
    case 2: reformat_key(); break;
    case 3: page_down(); break;
    case 4: cursor_right(); break;
    case 5: cursor_up(); break;
    case 6: word_right(); break;
    case 7: case 127: delete_char(); break;
    case 8:
      // At the very start of the text there is nothing to the left to delete.
      if (cursor_left() && v.insert_mode) delete_char();
      break;
    case 9:
      for (int i = 0; i < 80 && !ending(); ++i) {
        type_char(' ');
        if (col() % 8 == 0) break;
      }
      break;
    case 10: join_next_line(); break;
    case 12:
      v.window_top = static_cast<std::int16_t>(cur() - v.window_height / 2);
      draw_editor_screen();
      break;
    case 13: enter_key(); break;
    case 14: split_line(); break;
    case 15:
      terminal::ansi_cls();
      over_the_screen_then_redraw(&show_captured);
      break;
    case 16:
      col() = static_cast<std::int16_t>(cur_len() + 1);
      place_cursor();
      break;
    case 17:
      terminal::ansi_goto(1, v.screen_rows - 1);
      over_the_screen_then_redraw(&quote_lines);
      break;
    case 18: page_up(); break;
    case 19: cursor_left(); break;
    case 20: delete_word(); break;
    case 22:
      v.insert_mode = !v.insert_mode;
      draw_mode_line();
      place_cursor();
      break;
    case 23:
      col() = 1;
      place_cursor();
      break;
    case 24: cursor_down(); break;
    case 25:
      remove_line(cur());
      redraw_window();
      break;
    case 26:
      terminal::ansi_cls();
      over_the_screen_then_redraw([] {
        display::show_display_file("KELVIS", display::kKindHelp);
        terminal::more_pause();
      });
      break;
    default:
      if (typed_char(key)) type_char(key);
      break;
  }
}

void visual_edit() {
  EditorState& es = editor_state();
  set_geometry();
  terminal::set_sysop_keys_enabled(false);
  terminal::watchdog_state().editor_message_position = [] {
    terminal::ansi_goto(1, state().screen_rows);
    state().last_minutes = -1;  // the notice covers the time line
  };

  count_msg_lines();
  state().no_room = false;
  es.edit_line_no = static_cast<std::int16_t>(std::min<int>(lines().count, max_lines()));
  col() = static_cast<std::int16_t>(cur_len() + 1);
  state().window_top = 1;
  while (cur() - state().window_top > state().scroll_step + 3) state().window_top += state().scroll_step;

  draw_editor_screen();
  while (!ending()) {
    const std::uint8_t key = read_visual_key();
    if (ending() || key == 27 || key == 21) break;
    perform_key(key);
    if (ending()) break;
    if (terminal::more_state().line_count >= terminal::kLinesRedraw) {
      terminal::more_pause();
      draw_editor_screen();
    } else if (key == kNone) {
      place_cursor();
    }
  }

  terminal::ansi_goto(1, state().screen_rows);
  terminal::set_sysop_keys_enabled(true);
  terminal::watchdog_state().editor_message_position = nullptr;
  count_msg_lines();
}

}  // namespace editor
