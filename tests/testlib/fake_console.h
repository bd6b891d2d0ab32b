// The sysop's console in memory, for tests, benchmarks and fuzzers: keeps the
// last picture and what was written through, and returns the keys put into `input`.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/curses.h"

namespace testlib {

class FakeConsoleDevice : public platform::ConsoleDevice {
 public:
  int height = 25;
  bool mono = false;
  std::vector<platform::ConsoleCell> picture;  // last drawn cells
  int picture_rows = 0, picture_cols = 0;
  int cursor_col = 0, cursor_row = 0;
  bool cursor_visible = false;
  int draws = 0;
  std::string through;                  // BIOS output
  std::string input;                    // key bytes not yet read
  bool resize_pending = false;
  int beeps = 0, suspends = 0, resumes = 0, closes = 0;

  int rows() const override { return height; }
  bool monochrome() const override { return mono; }
  void draw(const platform::ConsoleCell* cells, int nrows, int ncols, int ccol, int crow,
            bool visible) override;
  void write_through(std::string_view bytes) override { through.append(bytes); }
  int read_input(std::uint8_t* buf, int n) override;
  bool poll_resize() override { bool r = resize_pending; resize_pending = false; return r; }
  void beep() override { ++beeps; }
  void suspend() override { ++suspends; }
  void resume() override { ++resumes; }
  void close() override { ++closes; }
  // The character codes of one drawn row (1-based), for assertions.
  std::string row_chars(int row) const;
};

}  // namespace testlib
