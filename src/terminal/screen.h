// The local screen as the PC had it: 80 columns of code page 437 characters
// and attributes, a cursor, a text window with scrolling, written the way the
// PC's console driver writes (CR, LF, BS and BEL act; every other byte is a glyph).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/curses.h"

namespace terminal {

using Cell = platform::ConsoleCell;
constexpr int kScreenCols = 80;

// Told of every change, for output that cannot show the cells themselves
// (BIOS output straight to a terminal).  Positions are 1-based screen positions.
class ScreenListener {
 public:
  virtual ~ScreenListener() = default;
  virtual void on_text(std::string_view glyphs, int col, int row, std::uint8_t attr) = 0;
  virtual void on_clear(int left, int top, int right, int bottom, std::uint8_t attr) = 0;
  virtual void on_scroll(int left, int top, int right, int bottom, std::uint8_t attr) = 0;
  virtual void on_cursor(int col, int row) = 0;
  virtual void on_bell() = 0;
};

class Screen {
 public:
  explicit Screen(int rows = 25);

  int rows() const { return rows_; }
  static constexpr int cols() { return kScreenCols; }
  // 1-based screen position; a position outside the screen reads as a blank.
  Cell at(int col, int row) const;
  const std::vector<Cell>& cells() const { return cells_; }
  // The characters of one row, all 80 (for tests and diagnostics).
  std::string row_text(int row) const;

  // Text window, 1-based and inclusive; a window that does not fit is ignored.
  void set_window(int left, int top, int right, int bottom);
  int win_left() const { return left_; }
  int win_bottom() const { return bottom_; }

  // Cursor inside the window; values below 1 become 1, beyond the window its edge.
  void goto_xy(int col, int row);
  int where_x() const { return cx_ - left_ + 1; }
  int where_y() const { return cy_ - top_ + 1; }
  int cursor_col() const { return cx_; }       // on the screen
  int cursor_row() const { return cy_; }

  std::uint8_t attr() const { return attr_; }
  void set_attr(std::uint8_t a) { attr_ = a; }

  void write(std::string_view text);
  // A screen that keeps no cells and tells nobody only follows the cursor;
  // for it, the same as write: `n` glyphs, or one of the bytes that act
  // (BEL, BS, LF, CR).
  bool follows_only() const { return !keep_cells && !listener; }
  void advance(std::size_t n);
  void act(unsigned char control);
  void clear_window();     // blanks in the current attribute, cursor home
  void clear_to_eol();     // from the cursor to the window's right edge
  void scroll_up();        // the window one line up, a blank line at its foot

  // Set by every change of cells or cursor; the drawer clears it.
  bool dirty = true;
  // Off for a console nobody sees: only the cursor, window and attribute are
  // kept (what the door reads back), and the cells stay blank.
  bool keep_cells = true;
  ScreenListener* listener = nullptr;

 private:
  Cell& cell(int col, int row) { return cells_[(row - 1) * kScreenCols + (col - 1)]; }
  void line_feed();
  void cursor_moved();
  void move_through(std::string_view text);

  int rows_;
  std::vector<Cell> cells_;
  int left_ = 1, top_ = 1, right_ = kScreenCols, bottom_;
  int cx_ = 1, cy_ = 1;
  std::uint8_t attr_ = 0x07;
};

}  // namespace terminal
