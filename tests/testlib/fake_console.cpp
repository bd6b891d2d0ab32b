// The console in memory.
#include "testlib/fake_console.h"

#include <algorithm>
#include <cstring>

namespace testlib {

// Keeps its own copy of the last picture drawn, which row_chars reads back as text, and hands out
// the queued key bytes from the front.
void FakeConsoleDevice::draw(const platform::ConsoleCell* cells, int nrows, int ncols, int ccol,
                             int crow, bool visible) {
  picture.assign(cells, cells + static_cast<std::size_t>(nrows) * ncols);
  picture_rows = nrows;
  picture_cols = ncols;
  cursor_col = ccol;
  cursor_row = crow;
  cursor_visible = visible;
  ++draws;
}

int FakeConsoleDevice::read_input(std::uint8_t* buf, int n) {
  // An empty queue gives 0 at once; nothing here waits.
  int k = std::min<int>(n, static_cast<int>(input.size()));
  std::memcpy(buf, input.data(), static_cast<std::size_t>(k));
  input.erase(0, static_cast<std::size_t>(k));
  return k;
}

std::string FakeConsoleDevice::row_chars(int row) const {
  std::string s;
  if (row < 1 || row > picture_rows) return s;
  // Rows count from 1 but cells from 0: in an 80-column picture, row 2 starts at cell 80.
  for (int c = 0; c < picture_cols; ++c)
    s += static_cast<char>(picture[static_cast<std::size_t>(row - 1) * picture_cols + c].ch);
  return s;
}

}  // namespace testlib
