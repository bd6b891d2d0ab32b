// The full-screen editor over the shared message text: the screen layout, the
// key translation (PC scan codes, ANSI/VT escape sequences) and the editing
// operations, all drawn with ANSI cursor control.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/shortstr.h"

namespace editor {

inline constexpr int kFirstWindowRow = 7;   // screen row of the window's first line
inline constexpr int kVisualMargin = 72;    // typing past this column wraps
inline constexpr int kJoinLimit = 79;       // two lines this long together are not joined

struct VisualState {
  bool insert_mode = true;        // kept from one editor run to the next
  std::int16_t edit_col = 1;      // cursor column, 1-based; may stand one past the end
  std::int16_t window_top = 1;    // message line in the first window row
  std::int16_t screen_rows = 23;  // the caller's rows; the time line is the last
  std::int16_t window_height = 15;
  std::int16_t scroll_step = 12;
  // What each window row shows now; past_end rows show the "--" marker.
  std::vector<support::ShortStr<80>> screen_image;
  std::vector<bool> past_end;
  std::int16_t last_minutes = -1;  // time_left shown on the time line; -1 forces it
  std::string time_line;           // what the time line was sent last, colours included
  // Enter found no line below the last one: the characters typed after it
  // are refused (with a beep) until a key other than a character, Tab or a
  // line end.
  bool no_room = false;
  // place_cursor leaves the caller's cursor where it is: the step that
  // follows places it (a move sent in between would change nothing seen).
  bool hold_cursor = false;
};
VisualState& visual_state();
// A fresh editor state (insert mode on); the sysop key handler is kept.
void reset_visual_for_tests();

// Where the editor hands a local extended key it read itself (the scan code).
// Empty (the default): the sysop layer's sysop_key.
void set_editor_sysop_key(std::function<void(std::uint8_t scan)> handler);

// Edits the draft's lines on the whole screen until Escape, Ctrl-U or the end
// of the session; their count is recomputed on return.
void visual_edit();

// The pieces of the editor, for the editor itself and its tests.  They work
// at the cursor (edit_line_no, edit_col) on the geometry set by set_geometry.
void set_geometry();           // screen_rows, window_height, scroll_step
std::uint8_t read_visual_key();  // one key, translated to its control key (0xFF: none)
void perform_key(std::uint8_t key);
void type_char(std::uint8_t ch);
void word_wrap();
void split_line();
void reformat_paragraph();
void word_left();
void word_right();
void delete_char();
void delete_word();
void join_next_line();
void draw_editor_screen();
void scroll_window(int delta);
void redraw_window();
void place_cursor();

}  // namespace editor
