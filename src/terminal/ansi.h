// The escape interpreter of the local screen: the ANSI sequences sent to the
// caller are carried out on the local Screen so it looks like the caller's.
#pragma once

#include <cstdint>
#include <string_view>

#include "terminal/screen.h"

namespace terminal {

// ANSI colour numbers to PC colour numbers.
constexpr std::uint8_t kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

struct AnsiState {
  bool in_escape = false;
  bool skip_next = false;          // the byte after ESC is still to come (ESC ended a write)
  std::uint8_t esc_params[10] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  std::int16_t esc_count = 0;
  std::uint8_t esc_value = 0;
  bool esc_digit_seen = false;
  std::uint8_t fg = 7, bg = 0;
  int saved_x = 1, saved_y = 1;
  bool monochrome = false;
  bool screen_moved = false;       // a sequence positioned the cursor

  // fg and bg from a text attribute (bits 0-2 and 4-6).
  void take_colours(std::uint8_t attr) { fg = attr & 7; bg = (attr >> 4) & 7; }
};

// Interprets `text` onto `screen`; a sequence may continue in the next call.
void ansi_write(Screen& screen, AnsiState& st, std::string_view text);

// Cursor to column/row of the window, marking screen_moved.
void goto_xy_marked(Screen& screen, AnsiState& st, int col, int row);

}  // namespace terminal
