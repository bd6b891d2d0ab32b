// The full-screen editor: a window of message lines below the header and a
// ruler, WordStar-style control keys, PC scan codes and ANSI/VT sequences,
// word wrap at column 72 and paragraph reflow.  Only changed rows are resent.
#include "editor/visual.h"

#include <algorithm>
#include <string>

#include "display/display_file.h"
#include "editor/entry.h"
#include "editor/line_editor.h"
#include "mailentry/capture.h"
#include "msgbase/format.h"
#include "msgbase/reader.h"
#include "session/state.h"
#include "sysop/keys.h"
#include "terminal/console.h"
#include "terminal/input.h"
#include "terminal/more.h"
#include "terminal/output.h"
#include "terminal/watchdogs.h"

namespace editor {

namespace {

// Runs a full-screen edit of the shared message lines as a loop in visual_edit: read_visual_key
// reduces control keys, scan codes and escape sequences to one set of key codes, and perform_key
// acts on them. The cursor is edit_line_no, shared with the line editor, together with edit_col in
// g_vis. Small edits draw their part of a row and record it with remember_row; larger ones change
// the text and call redraw_window or scroll_window, which send the rows that differ from
// screen_image. set_geometry must run first, as it sizes that image.
VisualState g_vis;
std::function<void(std::uint8_t)> g_sysop_key;

constexpr std::uint8_t kNone = terminal::KEY_NONE;
constexpr int kEscWaitMs = 500;

bool ending() { return session::session_state().session_ending; }
msgbase::MsgLines& lines() { return msgbase::msg_lines(); }
int max_lines() {
  const int m = editor_state().max_message_lines;
  return std::clamp(m, 1, msgbase::kMaxLines - 1);
}
std::int16_t& cur() { return editor_state().edit_line_no; }
std::int16_t& col() { return g_vis.edit_col; }
// A number outside the array gives the nearest end instead of a stray reference.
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

// Called once a row has been drawn directly and the screen agrees with the text. A stale image
// could match some later text, and redraw_window would then skip a row that shows something else.
void remember_row(int n) {
  if (!in_window(n)) return;
  const auto i = static_cast<std::size_t>(n - g_vis.window_top);
  if (i >= g_vis.screen_image.size()) return;
  g_vis.screen_image[i] = line_at(n).view();
  g_vis.past_end[i] = false;
}

// The shared line operations work at edit_line_no; these put it back after.
void insert_line_after(int n, std::string_view text) {
  // insert_line_at ignores a number above max_message_lines, so inserting after the very last line
  // does nothing.
  const std::int16_t keep = cur();
  cur() = static_cast<std::int16_t>(n + 1);
  insert_line_at(text);
  cur() = keep;
}
void remove_line(int n) {
  const std::int16_t keep = cur();
  cur() = static_cast<std::int16_t>(n);
  remove_line_at();
  cur() = keep;
}

void draw_mode_line() {
  terminal::ansi_goto(61, 2);
  terminal::display_macros("$GRAY$");
  terminal::display(g_vis.insert_mode ? "\xB3  Insert Mode  \xB3" : "\xB3 Overtype Mode \xB3");
}

void cursor_up() {
  if (cur() <= 1) { place_cursor(); return; }
  --cur();
  if (cur() < g_vis.window_top) scroll_window(-g_vis.scroll_step);
  else place_cursor();
}

void cursor_down() {
  if (cur() >= max_lines()) { place_cursor(); return; }
  ++cur();
  if (cur() >= g_vis.window_top + g_vis.window_height) scroll_window(g_vis.scroll_step);
  else place_cursor();
}

// Ctrl-D: one column right by showing the character under the cursor again.
void cursor_right() {
  // Past the text there is no character to send again, so the cursor goes to the start of the next
  // line, or stays put on the last one.
  if (col() > cur_len()) {
    if (cur() >= max_lines()) return;
    col() = 1;
    cursor_down();
    return;
  }
  terminal::default_colour();
  terminal::emit(std::string_view(&cur_line()[static_cast<std::size_t>(col() - 1)], 1));
  ++col();
}

// Ctrl-S: false when the cursor stood at the very start of the text.
bool cursor_left() {
  if (col() > cur_len() + 1) col() = static_cast<std::int16_t>(cur_len() + 1);
  if (col() <= 1) {
    if (cur() <= 1) return false;
    col() = 255;  // place_cursor lowers it to the end of the line above
    cursor_up();
    return true;
  }
  --col();
  terminal::emit("\x1b[D");
  return true;
}

// Enter: a split in insert mode, then column 1 of the next line.  The last
// line has no line below it: column 1 would put what comes next in front of
// the line's own text, so a last line that holds text keeps the cursor where
// it is, the caller hears a beep, and what is typed after it (the rest of a
// paste that overran the message) is refused until another key.
void enter_key() {
  if (cur() >= max_lines() && !cur_line().empty()) {
    terminal::beep();
    g_vis.no_room = true;
    place_cursor();
    return;
  }
  // split_line leaves the cursor on the upper part, so the move down is made here in both modes;
  // in overtype mode the text is not divided.
  if (g_vis.insert_mode) split_line();
  col() = 1;
  cursor_down();
}

void page_down() {
  if (g_vis.window_top + g_vis.window_height >= max_lines()) return;
  // The cursor line moves by the same step as the window, so it keeps its screen row unless a
  // limit stops one of them.
  cur() = static_cast<std::int16_t>(std::min(cur() + g_vis.scroll_step, max_lines()));
  scroll_window(g_vis.scroll_step);
}

void page_up() {
  if (g_vis.window_top < 2) return;
  cur() = static_cast<std::int16_t>(std::max(cur() - g_vis.scroll_step, 1));
  scroll_window(-g_vis.scroll_step);
}

void reformat_key() {
  reformat_paragraph();
  // reformat_paragraph leaves the cursor where the paragraph ended; the fresh count bounds the
  // search below for the next line with text.
  count_msg_lines();
  while (cur() <= lines().count && cur() < max_lines() && cur_line().empty()) ++cur();
  while (row_of(cur()) - kFirstWindowRow > g_vis.window_height - 2) g_vis.window_top += g_vis.scroll_step;
  scroll_window(0);
}

// Something printed over the screen (help, the captured message, quoting).
void over_the_screen_then_redraw(void (*body)()) {
  terminal::more_state().line_count = 2;
  body();
  // What body printed is unknown to screen_image, so comparing rows would leave remains on the
  // screen; a full redraw clears it and starts again.
  draw_editor_screen();
}

// A key that types itself.
bool typed_char(std::uint8_t key) { return (key >= 32 && key <= 126) || (key >= 128 && key <= 254); }

// Maps to the codes of the matching control keys, so perform_key needs one table for both. 0 means
// that the scan code has no editing use.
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

std::uint8_t from_escape_final(std::uint8_t k) {
  switch (k) {
    case 'A': return 5;
    case 'B': return 24;
    case 'C': return 4;
    case 'D': return 19;
    case 'H': return 23;
    case 'K': case 'R': return 16;
    case 'n': return 22;
    case 'q': return 3;
    case 'r': return 18;
    default: return k;   // taken as if typed alone
  }
}

void sysop_key(std::uint8_t scan) {
  if (g_sysop_key) g_sysop_key(scan);
  else sysop::sysop_key(scan);
}

}  // namespace

VisualState& visual_state() { return g_vis; }
void reset_visual_for_tests() { g_vis = VisualState{}; }
void set_editor_sysop_key(std::function<void(std::uint8_t)> handler) { g_sysop_key = std::move(handler); }

void set_geometry() {
  const int top = terminal::status_top();
  int rows = session::session_state().local_caller ? top : terminal::page_length();
  // A page length below 10 or beyond the status line has been replaced by status_top. With 24 rows
  // the window gets 16 lines and the step is 13, so three lines stay in view after paging; 10 rows
  // give 2 lines and a step of 1.
  if (rows > top || rows < 10) rows = top;
  g_vis.screen_rows = static_cast<std::int16_t>(rows);
  g_vis.window_height = static_cast<std::int16_t>(rows - 8);
  // A short screen would make the step zero or negative: paging must move.
  g_vis.scroll_step = static_cast<std::int16_t>(std::max(1, rows - 11));
  const auto h = static_cast<std::size_t>(g_vis.window_height);
  // redraw_window indexes both by window row without a check, so their size must equal
  // window_height.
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
  // One column past the text is allowed, because typing appends there. This also turns the 255 set
  // by cursor_left into the end of the line.
  if (col() > cur_len() + 1) col() = static_cast<std::int16_t>(cur_len() + 1);
  if (col() < 1) col() = 1;
  count_msg_lines();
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
      // past_end tells the marker for rows beyond the last line from a message line that really
      // reads "--"; the text of the image alone could not.
      if (g_vis.past_end[static_cast<std::size_t>(i)]) continue;
      terminal::ansi_goto(1, kFirstWindowRow + i);
      terminal::display_macros("$GREEN$--$CLREOL$");
      image = "--";
      g_vis.past_end[static_cast<std::size_t>(i)] = true;
      continue;
    }
    msgbase::MsgLine& l = line_at(n);
    // The text itself is changed, not just its display, so the comparison below sees what will be
    // sent.
    if (!macros) l = terminal::remove_macros(l.view());
    const bool was_marker = g_vis.past_end[static_cast<std::size_t>(i)];
    if (!was_marker && l.view() == image.view()) continue;
    terminal::ansi_goto(1, kFirstWindowRow + i);
    terminal::default_colour();
    if (!l.empty()) terminal::display(l.view());
    // Shorter text does not cover the old row: "hello" over "hello world" would leave " world"
    // standing. An empty line is drawn by this clearing alone.
    if (was_marker || l.size() < image.size()) terminal::ansi_clreol();
    image = l.view();
    g_vis.past_end[static_cast<std::size_t>(i)] = false;
  }
  const int left = terminal::time_left();
  // The time line is sent when the minute count has changed; setting last_minutes to -1 elsewhere
  // forces it out again.
  if (left != g_vis.last_minutes) {
    terminal::ansi_goto(1, g_vis.screen_rows);
    terminal::time_prefix(true);
    terminal::emit_spaces(1);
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
  if (auto& draw = terminal::input_hooks().draw_status) draw(0);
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
  // The screen has just been cleared, so the images must be empty too. Rows with text then differ
  // and are sent, while empty lines already match and cost nothing.
  for (auto& s : g_vis.screen_image) s.clear();
  std::fill(g_vis.past_end.begin(), g_vis.past_end.end(), false);
  g_vis.last_minutes = -1;
  scroll_window(0);
  terminal::ansi_goto(1, 1);
  msgbase::MsgReader& r = msgbase::msg_reader();
  const msgbase::StatusProps props = msgbase::status_props(r.header.status());
  r.receiver_only = props.receiver_only;
  r.read = props.read;
  r.group_password = props.group_password;
  mailentry::show_header();
  place_cursor();
}

// Skips the rest of the current word, then everything up to the next one: in "ab, cd" column 1
// leads to column 5. With no further word it stops just past the text and stays on this line.
void word_right() {
  const int n = cur_len();
  int c = col();
  if (c > n) { place_cursor(); return; }
  if (word_at(c)) {
    while (c <= n && word_at(c)) ++c;
  }
  while (c <= n && !word_at(c)) ++c;
  col() = static_cast<std::int16_t>(c);
  place_cursor();
}

void word_left() {
  int c = std::min<int>(col(), cur_len() + 1);
  if (c > 1) {
    if (word_at(c)) {
      while (c > 1 && word_at(c)) --c;
    }
    if (c > 1) {
      while (c > 1 && !word_at(c)) --c;
      if (c > 1) {
        while (c > 1 && word_at(c)) --c;
        // The loop ends on the separator before the word, or in column 1. In "x ab cd" from column
        // 6 it backs over the space and "ab" to column 2, and this step gives 3, where the word
        // starts.
        if (!word_at(c)) ++c;
      }
    }
  }
  col() = static_cast<std::int16_t>(c);
  place_cursor();
}

void join_next_line() {
  const int n = cur();
  if (n >= max_lines()) return;
  msgbase::MsgLine& a = line_at(n);
  msgbase::MsgLine& b = line_at(n + 1);
  trim(a);
  trim(b);
  // Measured after trimming. Lines that are too long together are left apart, without their
  // trailing spaces, and nothing is cut off.
  if (a.size() + b.size() >= static_cast<std::size_t>(kJoinLimit)) return;
  if (!a.empty() && a.back() != ' ') a += ' ';
  a += b.view();
  // The text of b has to be taken over first: the removal moves the following lines up into its
  // place.
  remove_line(n + 1);
  redraw_window();
}

void delete_char() {
  // Past the end of the text the character to delete is the line break, so the next line is joined
  // on.
  if (col() > cur_len()) {
    join_next_line();
    return;
  }
  msgbase::MsgLine& l = cur_line();
  std::string s(l.view());
  s.erase(static_cast<std::size_t>(col() - 1), 1);
  l = s;
  terminal::default_colour();
  terminal::display(l.view().substr(static_cast<std::size_t>(col() - 1)));
  // The rest of the line has moved one column left, so the column it gave up is blanked.
  terminal::emit(" ");
  place_cursor();
  remember_row(cur());
}

void delete_word() {
  const int n = cur_len();
  const int c = col();
  if (c > n) {
    delete_char();
    return;
  }
  msgbase::MsgLine& l = cur_line();
  // On a space the whole run of spaces goes. Elsewhere the character under the cursor goes with
  // the word characters after it: at the start of "foo, bar" end becomes 4 and "foo" is removed,
  // while on the comma the comma goes alone.
  int end = c;  // first column kept
  if (l[static_cast<std::size_t>(c - 1)] == ' ') {
    while (end <= n && l[static_cast<std::size_t>(end - 1)] == ' ') ++end;
  } else {
    ++end;
    while (end <= n && word_char(l[static_cast<std::size_t>(end - 1)])) ++end;
  }
  std::string s(l.view());
  s.erase(static_cast<std::size_t>(c - 1), static_cast<std::size_t>(end - c));
  l = s;
  terminal::default_colour();
  terminal::display(l.view().substr(static_cast<std::size_t>(c - 1)));
  terminal::emit_spaces(end - c);
  place_cursor();
  remember_row(cur());
}

void split_line() {
  const int n = cur();
  msgbase::MsgLine& l = cur_line();
  const int c = std::min<int>(col(), static_cast<int>(l.size()) + 1);
  std::string tail;
  if (c <= static_cast<int>(l.size())) tail = std::string(l.view().substr(static_cast<std::size_t>(c - 1)));
  // On the last line the new line would fall off the end with the text in it.
  if (n >= max_lines() && !tail.empty()) return;
  // tail is a copy, so the line can be cut before the insertion shifts the lines below.
  l.truncate(static_cast<std::size_t>(c - 1));
  if (in_window(n) && !tail.empty()) {
    terminal::ansi_goto(c, row_of(n));
    terminal::ansi_clreol();
    remember_row(n);
  }
  // An empty tail is inserted too, which opens a blank line below when the cursor is at the end of
  // the text.
  insert_line_after(n, tail);
  if (n + 1 - g_vis.window_top > g_vis.window_height - 2) scroll_window(g_vis.scroll_step);
  else redraw_window();
}

// Fills lines from the cursor line down by pulling up one word at a time from the line below,
// until the paragraph ends. It changes the text and the cursor line but draws nothing, so the
// caller has to redraw.
void reformat_paragraph() {
  const int max = max_lines();
  int L = cur();
  trim(line_at(L));
  for (;;) {
    while (L < max) {
      msgbase::MsgLine& fill = line_at(L);
      msgbase::MsgLine& next = line_at(L + 1);
      trim(next);
      const std::size_t sp = next.view().find(' ');
      const int k = sp == std::string_view::npos ? static_cast<int>(next.size()) + 1 : static_cast<int>(sp) + 1;
      // k is the length of the next word plus one for the space before it. It is 1 when the next
      // line is empty or starts with a space, which marks the end of the paragraph.
      if (k <= 1 || static_cast<int>(fill.size()) + k >= kVisualMargin) break;
      if (!fill.empty()) {
        // Two spaces follow the end of a sentence. The strict test above leaves room for the
        // second one, so the line reaches kVisualMargin at most.
        const char last = fill.back();
        fill += (last == '.' || last == '?' || last == '!') ? "  " : " ";
      }
      fill += next.view().substr(0, static_cast<std::size_t>(k - 1));
      std::size_t rest = static_cast<std::size_t>(k - 1);
      while (rest < next.size() && next[rest] == ' ') ++rest;
      next = std::string(next.view().substr(rest));
      // A line that has given up its last word is removed, and the loop goes on with the line that
      // moves into its place.
      if (next.empty()) remove_line(L + 1);
    }
    if (L >= max) break;
    ++L;
    trim(line_at(L));
    if (line_at(L).empty() || line_at(L)[0] == ' ') break;
  }
  // The cursor is left at the line that ended the paragraph, or at the last line; word_wrap sets
  // its own position afterwards.
  cur() = static_cast<std::int16_t>(L);
}

void word_wrap() {
  const int r = cur();
  const int k = col();
  msgbase::MsgLine& l = line_at(r);
  trim(l);
  const std::size_t sp = l.view().rfind(' ');
  if (sp == std::string_view::npos) {  // one long word is not split
    col() = 1;
    cursor_down();
    return;
  }
  if (r >= max_lines()) return;  // no line below to take the word
  const int w = static_cast<int>(sp) + 2;  // first column after the space
  const std::string tail(l.view().substr(static_cast<std::size_t>(w - 1), 79));
  insert_line_after(r, tail);
  // The space stays at the end of the upper line, so the length kept here lines up with the cursor
  // column compared below.
  l.truncate(static_cast<std::size_t>(w - 1));
  if (in_window(r)) {
    terminal::ansi_goto(w, row_of(r));
    terminal::ansi_clreol();
    remember_row(r);
  }
  if (r < max_lines()) {
    // Reflows from the new line, so the moved word is joined with the text that followed instead
    // of standing alone on a short line.
    cur() = static_cast<std::int16_t>(r + 1);
    reformat_paragraph();
  }
  // Decides whether the cursor was in the moved word. With 70 characters kept and the cursor in
  // column 73 it goes to column 3 of the next line; in column 70 or before it stays where it was.
  const int kept = static_cast<int>(line_at(r).size());
  if (kept < k && r < max_lines()) {
    cur() = static_cast<std::int16_t>(r + 1);
    col() = static_cast<std::int16_t>(k - kept);
  } else {
    cur() = static_cast<std::int16_t>(r);
    col() = static_cast<std::int16_t>(k);
  }
  if (!in_window(cur())) scroll_window(g_vis.scroll_step);
  else redraw_window();
}

void type_char(std::uint8_t ch) {
  if (!terminal::filter_input_char(ch)) return;
  if (g_vis.no_room) {
    terminal::beep();
    return;
  }
  if (col() < cur_len()) {
    // Trailing spaces should not count towards the margin when typing inside the line. The cursor
    // may have stood among them, and is then brought back to the end of the text.
    trim(cur_line());
    if (col() > cur_len() + 1) place_cursor();
  }
  const bool past_margin = col() > kVisualMargin;
  if ((g_vis.insert_mode && cur_len() >= kVisualMargin) || past_margin) {
    // The last line has no next line to take a word or the rest of a line.
    if (cur() >= max_lines() && !(past_margin && ch == ' ')) {
      terminal::beep();
      return;
    }
    // A space typed past the margin serves as the line break itself, so it is not stored.
    if (past_margin && ch == ' ') {
      enter_key();
      return;
    }
    // After a trailing space no word is being cut, so a new line is enough; otherwise the
    // unfinished word is moved down with word_wrap.
    if (past_margin && cur_line().back() == ' ') enter_key();
    else word_wrap();
  }
  if (col() > cur_len() + 1) col() = static_cast<std::int16_t>(cur_len() + 1);
  if (col() > static_cast<int>(msgbase::kLineWidth)) {
    terminal::beep();
    return;
  }
  // Taken only now, because the wrap above may have moved the cursor to another line.
  msgbase::MsgLine& l = cur_line();
  if (g_vis.insert_mode && col() <= cur_len()) {
    std::string s(l.view());
    s.insert(static_cast<std::size_t>(col() - 1), 1, static_cast<char>(ch));
    l = s;
    terminal::default_colour();
    terminal::display(l.view().substr(static_cast<std::size_t>(col() - 1)));
    ++col();
    place_cursor();
  } else {
    std::string s(l.view());
    if (static_cast<int>(s.size()) < col()) s.resize(static_cast<std::size_t>(col()), ' ');
    s[static_cast<std::size_t>(col() - 1)] = static_cast<char>(ch);
    l = s;
    // cursor_right sends the character under the cursor, which is the one just stored, so it both
    // echoes the key and steps on.
    cursor_right();
  }
  remember_row(cur());
}

std::uint8_t read_visual_key() {
  std::uint8_t k = terminal::get_key();
  if (ending()) return terminal::KEY_CARRIER_LOST;
  const auto& sess = session::session_state();
  if (k == 0) {
    // Read before the second get_key, which may change it.
    const bool remote = terminal::input_state().key_from_remote;
    const std::uint8_t scan = terminal::get_key();
    if (ending()) return terminal::KEY_CARRIER_LOST;
    if (sess.local_caller || remote) {
      // Editing scan codes count when they come from the caller, local or remote. Unmapped ones go
      // to the sysop handler from the local keyboard and are dropped from the remote side.
      if (std::uint8_t c = from_scan(scan)) return c;
      if (!remote) sysop_key(scan);
      return kNone;
    }
    // With a remote caller, scan codes from the console belong to the sysop and never move the
    // caller's cursor.
    sysop_key(scan);
    return kNone;
  }
  if (k == 27 && !sess.local_caller) {
    // A remote Escape may be the key itself or the start of a sequence, and only the pause tells
    // them apart. Nothing within the wait gives 27, which leaves the editor, while Escape, '[' and
    // 'A' give 5, cursor up.
    std::uint8_t n = terminal::get_key_timed(kEscWaitMs);
    if (ending()) return terminal::KEY_CARRIER_LOST;
    if (n == kNone) return 27;
    if (n == '[') n = terminal::get_key_timed(kEscWaitMs);
    if (n == 'O') n = terminal::get_key_timed(kEscWaitMs);
    if (ending()) return terminal::KEY_CARRIER_LOST;
    return from_escape_final(n);
  }
  return k;
}

void perform_key(std::uint8_t key) {
  VisualState& v = g_vis;
  // Tab, line feed and Enter do not lift the refusal, as they can be part of the same paste as the
  // typed characters.
  if (!typed_char(key) && key != 9 && key != 10 && key != 13) v.no_room = false;
  switch (key) {
    case 1: word_left(); break;
    case 2: reformat_key(); break;
    case 3: page_down(); break;
    case 4: cursor_right(); break;
    case 5: cursor_up(); break;
    case 6: word_right(); break;
    case 7: case 127: delete_char(); break;
    // In overtype mode this just moves left. From column 1 the cursor goes to the end of the line
    // above, so in insert mode the deletion joins the two lines.
    case 8:
      // At the very start of the text there is nothing to the left to delete.
      if (cursor_left() && v.insert_mode) delete_char();
      break;
    case 9:
      // Types at least one space and stops in a column divisible by 8: from column 3 it types
      // five. The count of 80 ends the loop when type_char refuses the spaces and the column no
      // longer moves.
      for (int i = 0; i < 80 && !ending(); ++i) {
        type_char(' ');
        if (col() % 8 == 0) break;
      }
      break;
    case 10: join_next_line(); break;
    case 12:
      // This may fall below 1 near the start of the text; scroll_window, called by the redraw,
      // corrects it.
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
      // quote_lines inserts at edit_line_no, which is the cursor line, so the quotation lands at
      // the cursor and the cursor ends after it.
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
      // cur() is passed by value and restored afterwards, so the cursor stays on the same number
      // and now shows the line that moved up.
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
  terminal::InputState& in = terminal::input_state();
  set_geometry();
  // While this is off, read_visual_key hands the sysop's scan codes on itself. The loop below is
  // left by break, never by return, so the setting is restored in every case.
  in.sysop_keys_enabled = false;
  terminal::watchdog_state().editor_message_position = [] {
    terminal::ansi_goto(1, g_vis.screen_rows);
    g_vis.last_minutes = -1;  // the notice covers the time line
  };

  count_msg_lines();
  g_vis.no_room = false;
  es.edit_line_no = static_cast<std::int16_t>(std::min<int>(lines().count, max_lines()));
  col() = static_cast<std::int16_t>(cur_len() + 1);
  // Editing starts at the end of the text. With a step of 13 and 40 lines, the loop moves the top
  // from 1 to 14 and then 27, and the cursor line is 13 below it.
  g_vis.window_top = 1;
  while (cur() - g_vis.window_top > g_vis.scroll_step + 3) g_vis.window_top += g_vis.scroll_step;

  draw_editor_screen();
  while (!ending()) {
    const std::uint8_t key = read_visual_key();
    if (ending() || key == 27 || key == 21) break;
    perform_key(key);
    if (ending()) break;
    // So many lines have been printed meanwhile that the editor's screen can no longer be relied
    // on; the pause lets them be read before it is redrawn.
    if (terminal::more_state().line_count >= terminal::kLinesRedraw) {
      terminal::more_pause();
      draw_editor_screen();
    } else if (key == kNone) {
      place_cursor();
    }
  }

  terminal::ansi_goto(1, g_vis.screen_rows);
  in.sysop_keys_enabled = true;
  // The callback positions notices for this screen, so it must not outlive the editor.
  terminal::watchdog_state().editor_message_position = nullptr;
  count_msg_lines();
}

}  // namespace editor
