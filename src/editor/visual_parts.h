// The full-screen editor's shared pieces, for its three files only: the
// cursor and the message lines as the editor sees them, the window rows and
// the moves that both the keys and the text operations use.
#pragma once

#include <cstdint>
#include <string_view>

#include "editor/visual.h"
#include "msgbase/reader.h"

namespace editor::vis {

VisualState& state();
bool ending();
msgbase::MsgLines& lines();
int max_lines();
std::int16_t& cur();
std::int16_t& col();
msgbase::MsgLine& line_at(int n);
msgbase::MsgLine& cur_line();
int len_of(int n);
int cur_len();

bool word_char(char c);
bool word_at(int c);  // column c of the cursor line is a word character
void trim(msgbase::MsgLine& l);

int row_of(int n);
bool in_window(int n);
void remember_row(int n);
// Blanks line n's window row from column c to what the row shows.
void clear_row_from(int n, int c);
void draw_mode_line();

// The shared line operations work at edit_line_no; these put it back after.
void insert_line_after(int n, std::string_view text);
void remove_line(int n);

void cursor_up();
void cursor_down();
void cursor_right();
bool cursor_left();
void enter_key();

}  // namespace editor::vis
