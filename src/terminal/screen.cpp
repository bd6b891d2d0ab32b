// The PC text screen model: cells, window, cursor and the console driver's write.
#include "terminal/screen.h"

#include <algorithm>
#include <cstring>

#include "support/scan.h"

namespace terminal {

// rows_ must stay declared before cells_ and bottom_, since both are built from it and members are
// set in the order of declaration.
Screen::Screen(int rows) : rows_(std::max(rows, 1)), cells_(rows_ * kScreenCols), bottom_(rows_) {}

Cell Screen::at(int col, int row) const {
  if (col < 1 || col > kScreenCols || row < 1 || row > rows_) return Cell{};
  return cells_[(row - 1) * kScreenCols + (col - 1)];
}

std::string Screen::row_text(int row) const {
  std::string s;
  for (int c = 1; c <= kScreenCols; ++c) s += static_cast<char>(at(c, row).ch);
  return s;
}

void Screen::set_window(int left, int top, int right, int bottom) {
  if (left < 1 || top < 1 || right > kScreenCols || bottom > rows_ || left > right || top > bottom)
    return;
  left_ = left;
  top_ = top;
  right_ = right;
  bottom_ = bottom;
  // The cursor goes home in the new window, as the console driver did.
  cx_ = left_;
  cy_ = top_;
  cursor_moved();
}

void Screen::cursor_moved() {
  dirty = true;
  if (listener) listener->on_cursor(cx_, cy_);
}

void Screen::goto_xy(int col, int row) {
  // The position counts from the window's corner: in a window of columns 11 to 70, column 5 is
  // screen column 15, and 99 is cut to 60, screen column 70.
  col = std::clamp(col, 1, right_ - left_ + 1);
  row = std::clamp(row, 1, bottom_ - top_ + 1);
  cx_ = left_ + col - 1;
  cy_ = top_ + row - 1;
  cursor_moved();
}

void Screen::scroll_up() {
  if (!keep_cells) return;
  // From the top down, so that each row is read before it is overwritten. A window of one row is
  // only blanked.
  for (int r = top_; r < bottom_; ++r)
    for (int c = left_; c <= right_; ++c) cell(c, r) = cell(c, r + 1);
  for (int c = left_; c <= right_; ++c) cell(c, bottom_) = Cell{' ', attr_};
  dirty = true;
  if (listener) listener->on_scroll(left_, top_, right_, bottom_, attr_);
}

// Keeps the column and does not report the cursor; write calls cursor_moved after it.
void Screen::line_feed() {
  if (cy_ < bottom_) {
    ++cy_;
  } else {
    scroll_up();
  }
}

// A screen that keeps no cells and tells nobody only follows the cursor:
// runs of glyphs are counted whole, never stored.
void Screen::advance(std::size_t n) {
  if (n == 0) return;
  if (cx_ > right_) {
    cx_ = left_;
    if (cy_ < bottom_) ++cy_;
  }
  const int width = right_ - left_ + 1;
  // Counted from the left edge: at column 78 of 80, offset 77, 5 glyphs give 82, so one wrap and
  // column 3. Exactly 3 glyphs give 80, which already wraps to column 1, as write does.
  const std::size_t pos = static_cast<std::size_t>(cx_ - left_) + n;
  if (pos < static_cast<std::size_t>(width)) {
    cx_ = left_ + static_cast<int>(pos);
  } else {
    cx_ = left_ + static_cast<int>(pos % static_cast<std::size_t>(width));
    // Each wrap is a line feed: down a row, or a scroll on the last one.
    const std::size_t wraps = pos / static_cast<std::size_t>(width);
    // Compared before the cast to int, so a very long run stops at the bottom row instead of
    // overflowing.
    if (cy_ < bottom_)
      cy_ = wraps >= static_cast<std::size_t>(bottom_ - cy_) ? bottom_ : cy_ + static_cast<int>(wraps);
  }
  dirty = true;
}

void Screen::act(unsigned char control) {
  switch (control) {
    case 8: if (cx_ > left_) --cx_; break;
    case 10: if (cy_ < bottom_) ++cy_; break;
    case 13: cx_ = left_; break;
    default: break;  // the bell: nobody to ring
  }
  dirty = true;
}

void Screen::move_through(std::string_view text) {
  static constexpr unsigned char kActs[] = {7, 8, 10, 13};
  std::size_t i = 0;
  while (i < text.size()) {
    // With no further control byte the run ends with the text. The bytes A, B, CR, LF, C give an
    // advance of 2, CR, an advance of 0, LF and an advance of 1.
    const std::size_t j = std::min(support::find_any(text, kActs, i), text.size());
    advance(j - i);
    if (j == text.size()) break;
    act(static_cast<unsigned char>(text[j]));
    i = j + 1;
  }
  dirty = true;
}

void Screen::write(std::string_view text) {
  if (!keep_cells && !listener) {
    if (!text.empty()) move_through(text);
    return;
  }
  std::size_t i = 0;
  while (i < text.size()) {
    auto b = static_cast<std::uint8_t>(text[i]);
    switch (b) {
      case 7:
        if (listener) listener->on_bell();
        ++i;
        continue;
      case 8:
        if (cx_ > left_) --cx_;
        cursor_moved();
        ++i;
        continue;
      case 10:
        line_feed();
        cursor_moved();
        ++i;
        continue;
      case 13:
        cx_ = left_;
        cursor_moved();
        ++i;
        continue;
      default:
        break;
    }
    // A run of glyphs up to the window's edge or the next control byte, in one piece.
    const std::size_t start = i;
    // From column 78 of 80 at most 3 glyphs go in one piece.
    std::size_t n = cx_ <= right_ ? std::min(text.size() - i, static_cast<std::size_t>(right_ - cx_ + 1)) : 0;
    // Each find shortens n, so the next search covers only what lies before it and the earliest
    // control byte ends the run.
    for (char control : {'\a', '\b', '\n', '\r'})
      if (const void* at = std::memchr(text.data() + i, control, n))
        n = static_cast<std::size_t>(static_cast<const char*>(at) - (text.data() + i));
    int col = cx_;
    for (std::size_t k = 0; keep_cells && k < n; ++k)
      cell(col + static_cast<int>(k), cy_) = Cell{static_cast<std::uint8_t>(text[i + k]), attr_};
    col += static_cast<int>(n);
    i += n;
    dirty = true;
    // Told while cx_ and cy_ still hold the run's start, and before a wrap can scroll the window.
    if (listener) listener->on_text(text.substr(start, i - start), cx_, cy_, attr_);
    cx_ = col;
    // The wrap comes with the last column, not with the next glyph: in a full-width window 80
    // glyphs and then CR LF leave an empty row.
    if (cx_ > right_) {
      cx_ = left_;
      line_feed();
    }
    cursor_moved();
  }
}

void Screen::clear_window() {
  for (int r = top_; keep_cells && r <= bottom_; ++r)
    for (int c = left_; c <= right_; ++c) cell(c, r) = Cell{' ', attr_};
  dirty = true;
  if (listener) listener->on_clear(left_, top_, right_, bottom_, attr_);
  cx_ = left_;
  cy_ = top_;
  cursor_moved();
}

void Screen::clear_to_eol() {
  for (int c = cx_; keep_cells && c <= right_; ++c) cell(c, cy_) = Cell{' ', attr_};
  dirty = true;
  if (listener) {
    listener->on_clear(cx_, cy_, right_, cy_, attr_);
    // The cursor has not moved, but is told again in case the listener's clearing moved the one it
    // drives.
    listener->on_cursor(cx_, cy_);
  }
}

}  // namespace terminal
