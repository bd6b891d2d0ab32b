// Line input: the characters line input keeps, editing typed text on the
// current line with echo, Tab, Backspace and Escape, and reading the shared
// command line.
#include "hostfiles/system_config.h"
#include "support/session_state.h"
#include "support/strings.h"
#include "terminal/console.h"
#include "terminal/escape_keys.h"
#include "terminal/input.h"
#include "terminal/more.h"
#include "terminal/output.h"
#include "terminal/watchdogs.h"

namespace terminal {

bool filter_input_char(std::uint8_t c) {
  if (hostfiles::system_config().allow_all_chars) return true;
  if (c <= 0x07 || (c >= 0x0A && c <= 0x0C) || (c >= 0x0E && c <= 0x1A) || c == 0x1E) return false;
  if ((c >= 0x80 && c <= 0xA8) || (c >= 0xE0 && c <= 0xF6) || c >= 0xFB) return false;
  return true;
}

namespace {

// Shows the saved prompt again after output cancelled or printed over it.
void redraw(const support::Str255& prompt) {
  input_state().typeahead.clear();
  emit_char('\r');
  emit(prompt.view());
  more_state().line_count = 1;
}

void erase_last(support::Str255& text) {
  text.truncate(text.size() - 1);
  emit("\b \b");
}

// Adds one typed character; true when auto-enter ends the input.
bool add_char(support::Str255& text, std::uint8_t c, int max_len, bool echo, bool auto_enter) {
  if (!filter_input_char(c)) return false;
  if (static_cast<int>(text.size()) >= max_len) {
    emit("\x07\x18\x08\x20\x08");
    return false;
  }
  if (where_x() >= 80) new_line();
  text += static_cast<char>(c);
  if (echo) emit_char(c);
  else emit_char('.');
  return auto_enter && static_cast<int>(text.size()) >= max_len;
}

}  // namespace

void line_input(support::Str255& text, int max_len, bool echo, bool auto_enter) {
  if (max_len > 255) max_len = 255;
  if (max_len < 0) max_len = 0;
  support::Str255 prompt = output_state().current_line;
  auto& more = more_state();
  auto& s = support::session_state();
  if (more.line_count > 3000) redraw(prompt);
  more.line_count = 1;
  clear_screen_moved();
  default_colour();
  emit(text.view());
  if (input_hooks().show_chat_requests) input_hooks().show_chat_requests();

  int next_key = -1;  // a key already read, to act on next
  while (!s.session_ending) {
    disconnect_warning();
    if (more.line_count >= 2000) {
      redraw(prompt);
      default_colour();
      emit(text.view());
    }
    std::uint8_t k = next_key >= 0 ? static_cast<std::uint8_t>(next_key) : get_key();
    next_key = -1;
    default_colour();
    bool done = false;
    switch (k) {
      case '\r':
        done = true;
        break;
      case '\n':
      case KEY_NONE:
        break;
      case 8:
      case 127:
        if (!text.empty()) erase_last(text);
        break;
      case 9:
        do {
          done = add_char(text, ' ', max_len, echo, auto_enter);
        } while (!done && text.size() % 4 != 0 && static_cast<int>(text.size()) < max_len);
        break;
      case 27:
        // A cursor or editing key of the caller's terminal is no key here:
        // its sequence is read to the end and nothing is typed.
        if (input_state().key_from_remote && !s.local_caller) {
          EscapeSequence seq = read_escape_sequence();
          if (s.session_ending) break;
          if (seq.kind == EscapeSequence::Kind::Complete || seq.kind == EscapeSequence::Kind::Broken) break;
          if (seq.kind == EscapeSequence::Kind::Other) next_key = seq.final_key;  // ESC, then that key
        }
        if (hostfiles::system_config().esc_in_fixed_input && auto_enter) {
          done = add_char(text, 27, max_len, echo, auto_enter);
        } else {
          while (!text.empty()) erase_last(text);
        }
        break;
      case KEY_CTRL_K:
        flush_io();
        break;
      case KEY_CARRIER_LOST:
        carrier_lost_check();
        text = "\xE3";
        return;
      default:
        if (k < 32) {
          emit(std::string_view("\x18\x18\x18\x08\x08\x08\x20\x20\x20\x08\x08\x08", 12));
        } else {
          done = add_char(text, k, max_len, echo, auto_enter);
        }
        break;
    }
    if (done) break;
  }
  output_state().current_line = prompt;
  output_state().current_line += text.view();
}

void input_text(support::Str255& text, int max_len) {
  text.clear();
  line_input(text, max_len, true, false);
}

void read_command_line(std::int16_t erase) {
  auto& line = input_state().cmd_line;
  input_text(line, 255);
  support::upcase_str(line);
  if (erase <= 0) new_line();
  else erase_prompt_line(static_cast<int>(line.size()));
  std::size_t pos = line.view().find(" NS");
  if (pos == std::string_view::npos) pos = line.view().find(";NS");
  if (pos != std::string_view::npos && pos + 3 == line.size()) {
    line.truncate(pos);
    more_state().line_count = -30000;
  }
}

}  // namespace terminal
