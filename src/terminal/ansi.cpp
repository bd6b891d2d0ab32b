// The local screen's escape interpreter: parameters start at 1, ten at most,
// values modulo 256, and a sequence may be split between writes.
#include "terminal/ansi.h"

#include <algorithm>

#include "support/scan.h"

namespace terminal {

// Carries out escape sequences on the local screen while passing plain text straight through.
// ansi_write finds an escape, gathers its parameters in AnsiState and, at the closing letter,
// hands them to run_command, which moves the cursor, clears, or has set_attributes recolour.
// Because the half-read sequence lives in AnsiState and not in locals, the same state must be
// passed on each call for a split sequence to continue.
void goto_xy_marked(Screen& screen, AnsiState& st, int col, int row) {
  screen.goto_xy(col, row);
  st.screen_moved = true;
}

namespace {

void set_attributes(Screen& screen, AnsiState& st) {
  if (st.esc_count == 0) return;  // no parameters: nothing changes
  // Blink and bright are carried over from the screen's present attribute, while the colours come
  // from st.fg and st.bg; codes not handled below change nothing.
  bool blink = screen.attr() & 0x80;
  bool bright = screen.attr() & 0x08;
  for (int i = 0; i < st.esc_count; ++i) {
    std::uint8_t p = st.esc_params[i];
    if (p == 0) {
      st.fg = 7;
      st.bg = 0;
      blink = false;
      bright = false;
    } else if (p == 1) {
      bright = true;
    } else if (p == 5) {
      blink = true;
    } else if (p >= 30 && p <= 37) {
      st.fg = kAnsiToPc[p - 30];
    } else if (p >= 40 && p <= 47) {
      st.bg = kAnsiToPc[p - 40];
    }
  }
  std::uint8_t fg = st.fg;
  // On a monochrome display a coloured background forces black text. Otherwise "0;1;31" gives fg
  // 4, bg 0 and bright, so the attribute is 0x0C.
  if (st.monochrome && st.bg != 0) fg = 0;
  std::uint8_t a = static_cast<std::uint8_t>(fg + 16 * st.bg);
  if (bright) a |= 0x08;
  if (blink) a |= 0x80;
  screen.set_attr(a);
}

void run_command(Screen& screen, AnsiState& st, char letter) {
  const int p1 = st.esc_params[0];
  const int p2 = st.esc_params[1];
  const int x = screen.where_x();
  const int y = screen.where_y();
  switch (letter) {
    case 'A': goto_xy_marked(screen, st, x, y - p1); break;
    case 'B': goto_xy_marked(screen, st, x, y + p1); break;
    case 'C': goto_xy_marked(screen, st, x + p1, y); break;
    case 'D': goto_xy_marked(screen, st, x - p1, y); break;
    case 'H':
    // The sequence gives row before column, goto_xy_marked the reverse. "5H" leaves the second
    // parameter at 1: row 5, column 1.
    case 'f': goto_xy_marked(screen, st, p2, p1); break;
    case 'J': screen.clear_window(); break;
    case 'K': screen.clear_to_eol(); break;
    case 'm': set_attributes(screen, st); break;
    case 's':
      st.saved_x = x;
      st.saved_y = y;
      break;
    case 'u': goto_xy_marked(screen, st, st.saved_x, st.saved_y); break;
    default: break;
  }
}

void begin_sequence(AnsiState& st) {
  // Presetting 1 makes an omitted parameter mean one step or the first row or column.
  for (auto& p : st.esc_params) p = 1;
  st.esc_count = 0;
  st.esc_value = 0;
  st.esc_digit_seen = false;
  st.in_escape = true;
  st.skip_next = true;
}

// The bytes of a sequence begun (the byte after its ESC first), from text[i]
// on, until it ends or the text does; returns where it stopped.
std::size_t sequence_bytes(Screen& screen, AnsiState& st, std::string_view text, std::size_t i) {
  if (st.skip_next) {
    if (i >= text.size()) return i;  // the byte after ESC comes with the next write
    st.skip_next = false;
    ++i;
  }
  // The state in locals while the bytes are read (a store through the
  // state could change the text, as far as the compiler knows).
  std::uint8_t value = st.esc_value;
  bool digit_seen = st.esc_digit_seen;
  std::int16_t count = st.esc_count;
  while (i < text.size()) {
    char c = text[i++];
    if (c >= '0' && c <= '9') {
      value = static_cast<std::uint8_t>(value * 10 + (c - '0'));
      digit_seen = true;
    } else if (c == ';') {
      if (count < 10) {
        if (digit_seen) st.esc_params[count] = value;
        ++count;
      }
      digit_seen = false;
      value = 0;
    } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
      if (count < 10 && digit_seen) st.esc_params[count++] = value;
      st.esc_value = value;
      st.esc_digit_seen = digit_seen;
      st.esc_count = count;
      run_command(screen, st, c);
      st.in_escape = false;
      return i;
    }
  }
  st.esc_value = value;
  st.esc_digit_seen = digit_seen;
  st.esc_count = count;
  return i;
}

// ansi_write for a screen that only follows the cursor: one search finds
// the next ESC or byte that acts (all are 0x1B or below), and the glyphs
// before it are counted whole.
void follow(Screen& screen, AnsiState& st, std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (st.in_escape) {
      i = sequence_bytes(screen, st, text, i);
      if (st.in_escape) return;
      continue;
    }
    const std::size_t at = std::min(support::find_at_most(text, 0x1B, i), text.size());
    screen.advance(at - i);
    if (at == text.size()) return;
    const auto c = static_cast<unsigned char>(text[at]);
    i = at + 1;
    if (c == 0x1B) {
      begin_sequence(st);
    } else if (c == 7 || c == 8 || c == 10 || c == 13) {
      screen.act(c);
      // The LF of a CR LF (or more line ends) without another search.
      while (i < text.size() && (text[i] == '\n' || text[i] == '\r')) screen.act(static_cast<unsigned char>(text[i++]));
    } else {
      screen.advance(1);
    }
  }
}

}  // namespace

void ansi_write(Screen& screen, AnsiState& st, std::string_view text) {
  if (screen.follows_only()) return follow(screen, st, text);
  std::size_t i = 0;
  while (i < text.size()) {
    if (!st.in_escape) {
      std::size_t esc = text.find('\x1b', i);
      if (esc == std::string_view::npos) {
        screen.write(text.substr(i));
        return;
      }
      if (esc > i) screen.write(text.substr(i, esc - i));
      begin_sequence(st);
      i = esc + 1;
    }
    i = sequence_bytes(screen, st, text, i);
    if (st.in_escape) return;
  }
}

}  // namespace terminal
