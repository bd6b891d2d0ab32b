// The local screen's escape interpreter: parameters start at 1, ten at most,
// values modulo 256, and a sequence may be split between writes.
#include "terminal/ansi.h"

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

}  // namespace

void ansi_write(Screen& screen, AnsiState& st, std::string_view text) {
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
    if (st.skip_next) {
      if (i >= text.size()) return;  // the byte after ESC comes with the next write
      // The byte after ESC is dropped without being checked, so the parameters start with the byte
      // that follows it.
      st.skip_next = false;
      ++i;
    }
    while (i < text.size() && st.in_escape) {
      char c = text[i++];
      if (c >= '0' && c <= '9') {
        // The cast wraps at each digit: "300" runs 3, 30, 44.
        st.esc_value = static_cast<std::uint8_t>(st.esc_value * 10 + (c - '0'));
        st.esc_digit_seen = true;
      } else if (c == ';') {
        if (st.esc_count < 10) {
          // An empty parameter still takes its place but keeps the preset 1.
          if (st.esc_digit_seen) st.esc_params[st.esc_count] = st.esc_value;
          ++st.esc_count;
        }
        st.esc_digit_seen = false;
        st.esc_value = 0;
      } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
        // The last parameter has no ";" after it, so it is stored here. With no digits the count
        // stays 0, which set_attributes relies on to ignore a bare "m".
        if (st.esc_count < 10 && st.esc_digit_seen) st.esc_params[st.esc_count++] = st.esc_value;
        run_command(screen, st, c);
        st.in_escape = false;
      }
    }
  }
}

}  // namespace terminal
