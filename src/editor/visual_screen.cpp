// The full-screen editor's screen: the geometry, the header with the mode
// box and the ruler, the window of message lines with its "--" marker rows,
// the time line, and the cursor.  Only rows that changed are resent.
#include <algorithm>

#include "editor/capture.h"
#include "editor/entry.h"
#include "editor/line_editor.h"
#include "editor/visual_parts.h"
#include "msgbase/format.h"
#include "support/session_state.h"
#include "support/settings.h"
#include "sysop/status.h"
#include "terminal/console.h"
#include "terminal/input.h"
#include "terminal/macros.h"
#include "terminal/more.h"
#include "terminal/output.h"
#include "terminal/serial.h"
#include "terminal/watchdogs.h"

namespace editor {

namespace {
VisualState g_vis;
}  // namespace

namespace vis {

VisualState& state() { return g_vis; }
bool ending() { return support::session_state().session_ending; }
msgbase::MsgLines& lines() { return draft().lines; }
int max_lines() {
  const int m = editor_state().max_message_lines;
  return std::clamp(m, 1, msgbase::kMaxLines - 1);
}
std::int16_t& cur() { return editor_state().edit_line_no; }
std::int16_t& col() { return g_vis.edit_col; }
msgbase::MsgLine& line_at(int n) { return lines().line[std::clamp(n, 1, msgbase::kMaxLines)]; }
msgbase::MsgLine& cur_line() { return line_at(cur()); }
int len_of(int n) { return static_cast<int>(line_at(n).size()); }
int cur_len() { return len_of(cur()); }

bool word_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}
// Column c of the cursor line is a word character (past the end is not).
bool word_at(int c) { return c >= 1 && c <= cur_len() && word_char(cur_line()[static_cast<std::size_t>(c - 1)]); }

void trim(msgbase::MsgLine& l) {
  std::size_t n = l.size();
  while (n > 0 && l[n - 1] == ' ') --n;
  l.truncate(n);
}

int row_of(int n) { return n - g_vis.window_top + kFirstWindowRow; }
bool in_window(int n) { return n >= g_vis.window_top && n < g_vis.window_top + g_vis.window_height; }

void remember_row(int n) {
  if (!in_window(n)) return;
  const auto i = static_cast<std::size_t>(n - g_vis.window_top);
  if (i >= g_vis.screen_image.size()) return;
  g_vis.screen_image[i] = line_at(n).view();
  g_vis.past_end[i] = false;
}

namespace {
// How many columns window row i shows now.
std::size_t shown_width(std::size_t i) { return g_vis.past_end[i] ? 2 : g_vis.screen_image[i].size(); }

// Blanks the `cells` columns from the cursor to the end of what the row
// shows: one or two as spaces, which are shorter than an erase.
void blank_cells(std::size_t cells) {
  if (cells == 0) return;
  if (cells > 2) {
    terminal::ansi_clreol();
    return;
  }
  terminal::default_colour();
  terminal::emit_spaces(static_cast<int>(cells));
}
// One colour sequence or another escape: one past its end; npos when cut off.
std::size_t escape_end(std::string_view s, std::size_t at) {
  for (std::size_t k = at + 2; k < s.size(); ++k)
    if ((s[k] >= 'A' && s[k] <= 'Z') || (s[k] >= 'a' && s[k] <= 'z')) return k + 1;
  return std::string_view::npos;
}

// Row `row` showed `was` (text and colour sequences) and is to show `now`:
// when both have the same sequences at the same places and every colour is
// a whole one (it begins with a reset), only the characters that differ are
// sent, each run after a move to it and the colour it is drawn in.  False
// (nothing sent) otherwise.
bool redraw_changed_cells(std::string_view was, std::string_view now, int row) {
  if (was.size() != now.size()) return false;
  for (int pass = 0; pass < 2; ++pass) {
    std::string_view colour;
    int col = 1;
    std::size_t k = 0;
    while (k < now.size()) {
      if (now[k] == '\x1b' || was[k] == '\x1b') {
        const std::size_t end = escape_end(now, k);
        if (end == std::string_view::npos || now.substr(k, end - k) != was.substr(k, end - k)) return false;
        colour = now.substr(k, end - k);
        if (colour.back() != 'm' || colour.substr(0, 3) != "\x1b[0") return false;
        k = end;
        continue;
      }
      if (static_cast<unsigned char>(now[k]) < 0x20 || static_cast<unsigned char>(was[k]) < 0x20) return false;
      if (now[k] == was[k]) {
        ++k;
        ++col;
        continue;
      }
      std::size_t run = k;
      while (run < now.size() && static_cast<unsigned char>(now[run]) >= 0x20 &&
             static_cast<unsigned char>(was[run]) >= 0x20 && now[run] != '\x1b' && was[run] != '\x1b' &&
             now[run] != was[run])
        ++run;
      if (colour.empty()) return false;
      if (pass == 1) {
        terminal::ansi_goto(col, row);
        terminal::emit(colour);
        terminal::emit(now.substr(k, run - k));
      }
      col += static_cast<int>(run - k);
      k = run;
    }
  }
  return true;
}

}  // namespace

void clear_row_from(int n, int c) {
  if (!in_window(n)) return;
  const auto i = static_cast<std::size_t>(n - g_vis.window_top);
  if (i >= g_vis.screen_image.size()) return;
  const std::size_t shown = shown_width(i);
  if (c < 1 || static_cast<std::size_t>(c) > shown) return;  // nothing shown there
  terminal::ansi_goto(c, row_of(n));
  blank_cells(shown - static_cast<std::size_t>(c) + 1);
}

void draw_mode_line() {
  terminal::ansi_goto(61, 2);
  terminal::display_macros("$GRAY$");
  terminal::display(g_vis.insert_mode ? "\xB3  Insert Mode  \xB3" : "\xB3 Overtype Mode \xB3");
}

}  // namespace vis

using namespace vis;

VisualState& visual_state() { return g_vis; }
void reset_visual_for_tests() { g_vis = VisualState{}; }

void set_geometry() {
  const int top = terminal::status_top();
  // A remote caller's screen is the size the line reported (telnet), else
  // the page length of the user record; both within the same limits.
  int rows = top;
  if (!support::session_state().local_caller) {
    rows = terminal::com_screen_rows();
    if (rows <= 0) rows = terminal::page_length();
  }
  if (rows > top || rows < 10) rows = top;
  g_vis.screen_rows = static_cast<std::int16_t>(rows);
  g_vis.window_height = static_cast<std::int16_t>(rows - 8);
  // A short screen would make the step zero or negative: paging must move.
  g_vis.scroll_step = static_cast<std::int16_t>(std::max(1, rows - 11));
  const auto h = static_cast<std::size_t>(g_vis.window_height);
  g_vis.screen_image.assign(h, {});
  g_vis.past_end.assign(h, false);
}

void place_cursor() {
  if (cur() < 1) cur() = 1;
  if (cur() > max_lines()) cur() = static_cast<std::int16_t>(max_lines());
  if (!in_window(cur())) {  // scroll_window always leaves the cursor line inside
    scroll_window(0);
    return;
  }
  if (col() > cur_len() + 1) col() = static_cast<std::int16_t>(cur_len() + 1);
  if (col() < 1) col() = 1;
  count_msg_lines();
  if (g_vis.hold_cursor) return;
  // Past the end of an 80-character line the cursor shows on its last column.
  terminal::ansi_goto(std::min<int>(col(), msgbase::kLineWidth), row_of(cur()));
}

void redraw_window() {
  if (cur() > max_lines()) cur() = static_cast<std::int16_t>(max_lines());
  const bool macros = msgbase::msg_reader().macros_allowed;
  for (int i = 0; i < g_vis.window_height; ++i) {
    const int n = g_vis.window_top + i;
    auto& image = g_vis.screen_image[static_cast<std::size_t>(i)];
    if (n > max_lines()) {
      if (g_vis.past_end[static_cast<std::size_t>(i)]) continue;
      terminal::ansi_goto(1, kFirstWindowRow + i);
      terminal::display_macros("$GREEN$--$CLREOL$");
      image = "--";
      g_vis.past_end[static_cast<std::size_t>(i)] = true;
      continue;
    }
    msgbase::MsgLine& l = line_at(n);
    if (!macros) l = terminal::remove_macros(l.view());
    const bool was_marker = g_vis.past_end[static_cast<std::size_t>(i)];
    if (!was_marker && l.view() == image.view()) continue;
    // Blanks at the line's end are drawn only over what the row shows there
    // and not erased after.
    const std::size_t shown = shown_width(static_cast<std::size_t>(i));
    std::string_view text = l.view();
    std::size_t words = text.size();
    while (words > 0 && text[words - 1] == ' ') --words;
    if (shown <= words || shown > text.size()) text = text.substr(0, words);
    // What the row already shows at its start is not sent again.
    std::size_t from = 0;
    if (!was_marker) {
      const std::string_view old = image.view();
      while (from < text.size() && from < old.size() && text[from] == old[from]) ++from;
    }
    image = l.view();
    g_vis.past_end[static_cast<std::size_t>(i)] = false;
    if (from == text.size() && shown <= text.size()) continue;
    terminal::ansi_goto(static_cast<int>(from) + 1, kFirstWindowRow + i);
    terminal::default_colour();
    if (from < text.size()) terminal::display(text.substr(from));
    if (shown > text.size()) blank_cells(shown - text.size());
  }
  const int left = terminal::time_left();
  if (left != g_vis.last_minutes) {
    const support::Str255 now = terminal::time_prefix_text(true);
    // The line's debug echo of every macro text goes with the whole line.
    if (g_vis.last_minutes < 0 || support::setting_on(support::Setting::keltrns) ||
        !redraw_changed_cells(g_vis.time_line, now.view(), g_vis.screen_rows)) {
      terminal::ansi_goto(1, g_vis.screen_rows);
      terminal::time_prefix(true);
      terminal::emit_spaces(1);
    }
    g_vis.time_line = now.view();
    g_vis.last_minutes = static_cast<std::int16_t>(left);
  }
  place_cursor();
}

void scroll_window(int delta) {
  VisualState& v = g_vis;
  const int max = max_lines();
  if (cur() < 1) cur() = 1;
  if (cur() > max) cur() = static_cast<std::int16_t>(max);
  int top = v.window_top + delta;
  if (cur() < top || cur() > top + v.window_height - 1) top = cur() - v.window_height / 2;
  if (top < 1) top = 1;
  else if (top >= max) top -= v.scroll_step / 2;
  // Whatever the steps did, the cursor line stays inside the window.
  if (cur() < top || cur() > top + v.window_height - 1) top = cur() - v.window_height / 2;
  v.window_top = static_cast<std::int16_t>(std::max(top, 1));
  redraw_window();
}

void draw_editor_screen() {
  terminal::more_state().line_count = 1;
  terminal::ansi_cls();
  if (sysop::status_area_up()) sysop::draw_status(0);
  terminal::ansi_goto(61, 1);
  terminal::display_macros("$GRAY$");
  terminal::display("\xDA\xC4Visual Editor\xC4\xBF");
  draw_mode_line();
  terminal::ansi_goto(61, 3);
  terminal::display("\xB3 (Ctrl-Z)=Help \xB3");
  terminal::ansi_goto(61, 4);
  terminal::display("\xC0\xC4(Escape)=Exit\xC4\xD9");
  terminal::ansi_goto(1, 6);
  show_ruler(-1, kVisualMargin);
  for (auto& s : g_vis.screen_image) s.clear();
  std::fill(g_vis.past_end.begin(), g_vis.past_end.end(), false);
  g_vis.last_minutes = -1;
  scroll_window(0);
  terminal::ansi_goto(1, 1);
  show_draft_header(draft().header);
  place_cursor();
}

}  // namespace editor
