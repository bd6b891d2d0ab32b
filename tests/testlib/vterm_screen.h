// The caller's screen as a real terminal emulator (libvterm) shows it: feed
// the bytes the door sent, read rows of text and cell colours back.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace testlib {

#ifdef VARDELO_HAVE_VTERM

struct CellLook {
  int fg = -1, bg = -1;   // palette indexes (0-15), -1 = default
  bool bold = false;
  bool blink = false;
};

class VtermScreen {
 public:
  // What the bytes fed are: code page 437 (what the door sends a caller) or
  // UTF-8 (what the console's ncursesw drawing sends the sysop's terminal).
  enum class Bytes { Cp437, Utf8 };
  VtermScreen(int rows = 25, int cols = 80, Bytes bytes = Bytes::Cp437);
  ~VtermScreen();
  VtermScreen(const VtermScreen&) = delete;
  VtermScreen& operator=(const VtermScreen&) = delete;

  void feed(std::string_view bytes);
  // Row r (0-based) as text, trailing blanks removed.
  std::string row(int r) const;
  // All rows joined with '\n', trailing empty rows dropped.
  std::string text() const;
  CellLook look(int r, int c) const;
  // The character in a cell as Unicode (row() shows only ASCII, or code
  // page 437 bytes on a code page 437 screen).
  char32_t char_at(int r, int c) const;
  int cursor_row() const;
  int cursor_col() const;

 private:
  struct Impl;
  Impl* impl_;
};

// The first cell (text or look) or cursor position in which two screens of
// the same size differ, described; empty when they are the same.
std::string screen_difference(const VtermScreen& a, const VtermScreen& b, int rows = 25, int cols = 80);

// Output as the door sent it, piece by piece, fed to one screen as it is and
// to another through the line's memory (which leaves out colour sequences
// and cursor moves that change nothing, and shortens moves): the first
// difference after any piece.
struct LineFilteredRun {
  std::string difference;  // empty: the same after every piece
  std::size_t plain_bytes = 0, filtered_bytes = 0;
};
LineFilteredRun run_line_filtered(const std::vector<std::string>& pieces);

#endif

}  // namespace testlib
