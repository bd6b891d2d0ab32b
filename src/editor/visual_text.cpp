// The full-screen editor's text operations: cursor moves, typing with word
// wrap at column 72, splitting and joining lines, deleting characters and
// words, and paragraph reflow.  Each resends only the rows it changed.
#include <algorithm>
#include <string>

#include "editor/line_editor.h"
#include "editor/visual_parts.h"
#include "terminal/input.h"
#include "terminal/output.h"

namespace editor {

using namespace vis;

namespace vis {

void insert_line_after(int n, std::string_view text) {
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

void cursor_up() {
  if (cur() <= 1) { place_cursor(); return; }
  --cur();
  if (cur() < state().window_top) scroll_window(-state().scroll_step);
  else place_cursor();
}

void cursor_down() {
  if (cur() >= max_lines()) { place_cursor(); return; }
  ++cur();
  if (cur() >= state().window_top + state().window_height) scroll_window(state().scroll_step);
  else place_cursor();
}

// Ctrl-D: one column right by showing the character under the cursor again.
void cursor_right() {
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
    state().no_room = true;
    place_cursor();
    return;
  }
  if (state().insert_mode) {
    state().hold_cursor = true;  // placed below, on the next line
    split_line();
    state().hold_cursor = false;
  }
  col() = 1;
  cursor_down();
}

}  // namespace vis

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
  if (a.size() + b.size() >= static_cast<std::size_t>(kJoinLimit)) return;
  if (!a.empty() && a.back() != ' ') a += ' ';
  a += b.view();
  remove_line(n + 1);
  redraw_window();
}

void delete_char() {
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
  l.truncate(static_cast<std::size_t>(c - 1));
  if (in_window(n) && !tail.empty()) {
    clear_row_from(n, c);
    remember_row(n);
  }
  insert_line_after(n, tail);
  if (n + 1 - state().window_top > state().window_height - 2) scroll_window(state().scroll_step);
  else redraw_window();
}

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
      if (k <= 1 || static_cast<int>(fill.size()) + k >= kVisualMargin) break;
      if (!fill.empty()) {
        const char last = fill.back();
        fill += (last == '.' || last == '?' || last == '!') ? "  " : " ";
      }
      fill += next.view().substr(0, static_cast<std::size_t>(k - 1));
      std::size_t rest = static_cast<std::size_t>(k - 1);
      while (rest < next.size() && next[rest] == ' ') ++rest;
      next = std::string(next.view().substr(rest));
      if (next.empty()) remove_line(L + 1);
    }
    if (L >= max) break;
    ++L;
    trim(line_at(L));
    if (line_at(L).empty() || line_at(L)[0] == ' ') break;
  }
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
  l.truncate(static_cast<std::size_t>(w - 1));
  if (in_window(r)) {
    clear_row_from(r, w);
    remember_row(r);
  }
  if (r < max_lines()) {
    cur() = static_cast<std::int16_t>(r + 1);
    reformat_paragraph();
  }
  const int kept = static_cast<int>(line_at(r).size());
  if (kept < k && r < max_lines()) {
    cur() = static_cast<std::int16_t>(r + 1);
    col() = static_cast<std::int16_t>(k - kept);
  } else {
    cur() = static_cast<std::int16_t>(r);
    col() = static_cast<std::int16_t>(k);
  }
  if (!in_window(cur())) scroll_window(state().scroll_step);
  else redraw_window();
}

void type_char(std::uint8_t ch) {
  if (!terminal::filter_input_char(ch)) return;
  if (state().no_room) {
    terminal::beep();
    return;
  }
  if (col() < cur_len()) {
    trim(cur_line());
    if (col() > cur_len() + 1) place_cursor();
  }
  const bool past_margin = col() > kVisualMargin;
  if ((state().insert_mode && cur_len() >= kVisualMargin) || past_margin) {
    // The last line has no next line to take a word or the rest of a line.
    if (cur() >= max_lines() && !(past_margin && ch == ' ')) {
      terminal::beep();
      return;
    }
    if (past_margin && ch == ' ') {
      enter_key();
      return;
    }
    if (past_margin && cur_line().back() == ' ') enter_key();
    else word_wrap();
  }
  if (col() > cur_len() + 1) col() = static_cast<std::int16_t>(cur_len() + 1);
  if (col() > static_cast<int>(msgbase::kLineWidth)) {
    terminal::beep();
    return;
  }
  msgbase::MsgLine& l = cur_line();
  if (state().insert_mode && col() <= cur_len()) {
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
    cursor_right();
  }
  remember_row(cur());
}

}  // namespace editor
