// libvterm behind VtermScreen; compiled to nothing without libvterm.
#include "testlib/vterm_screen.h"

#ifdef VARDELO_HAVE_VTERM
#include <vterm.h>

#include "terminal/line_memory.h"

namespace testlib {

// Owns vt; screen belongs to vt and is not freed by itself. The size is kept here for the loops in
// row() and text().
struct VtermScreen::Impl {
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  int rows = 0, cols = 0;
  bool cp437 = true;
};

VtermScreen::VtermScreen(int rows, int cols, Bytes bytes) : impl_(new Impl) {
  impl_->cp437 = bytes == Bytes::Cp437;
  impl_->rows = rows;
  impl_->cols = cols;
  impl_->vt = vterm_new(rows, cols);
  // The door speaks code page 437.  libvterm's 8-bit mode would strip or
  // misread bytes above 127, so feed() carries each of them as a private-use
  // code point (U+E000 + byte) and row() turns it back into the byte.
  vterm_set_utf8(impl_->vt, 1);
  impl_->screen = vterm_obtain_screen(impl_->vt);
  vterm_screen_reset(impl_->screen, 1);
}

// Freeing the terminal takes its screen along, so impl_ goes last and nothing else needs
// releasing.
VtermScreen::~VtermScreen() {
  vterm_free(impl_->vt);
  delete impl_;
}

void VtermScreen::feed(std::string_view bytes) {
  if (!impl_->cp437) {
    vterm_input_write(impl_->vt, bytes.data(), bytes.size());
    vterm_screen_flush_damage(impl_->screen);
    return;
  }
  std::string wide;
  wide.reserve(bytes.size());
  for (unsigned char b : bytes) {
    // Plain ASCII, escape sequences and control characters included, passes unchanged so the
    // emulator acts on it.
    if (b < 0x80) {
      wide += static_cast<char>(b);
    } else {
      // Written out as three bytes of UTF-8: byte DB becomes U+E0DB, sent as EE 83 9B.
      unsigned cp = 0xE000u + b;
      wide += static_cast<char>(0xE0 | (cp >> 12));
      wide += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      wide += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  vterm_input_write(impl_->vt, wide.data(), wide.size());
  vterm_screen_flush_damage(impl_->screen);
}

std::string VtermScreen::row(int r) const {
  std::string s;
  for (int c = 0; c < impl_->cols; ++c) {
    VTermScreenCell cell;
    VTermPos pos{r, c};
    if (!vterm_screen_get_cell(impl_->screen, pos, &cell)) break;
    // Takes the cell's first code point; combining characters after it are not shown.
    uint32_t ch = cell.chars[0];
    // A cell with nothing in it reads as 0, and showing it as a blank makes it equal to a written
    // space.
    if (ch == 0) ch = ' ';
    if (impl_->cp437 && ch >= 0xE080 && ch < 0xE100) ch -= 0xE000;  // a code page 437 byte, see feed()
    // One byte per cell, so columns line up with string positions. On a UTF-8 screen everything
    // from 128 up becomes "?", and two different such characters look alike here.
    s += static_cast<char>(ch < (impl_->cp437 ? 256u : 128u) ? ch : '?');
  }
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Gives the cell as stored: on a code page 437 screen a high byte comes back as U+E000 plus the
// byte. 0 means an empty cell or a position off the screen.
char32_t VtermScreen::char_at(int r, int c) const {
  VTermScreenCell cell;
  if (!vterm_screen_get_cell(impl_->screen, VTermPos{r, c}, &cell)) return 0;
  return cell.chars[0];
}

std::string VtermScreen::text() const {
  std::string all;
  // Stays -1 on an empty screen, which makes the second loop give "". Empty rows above the last
  // filled one are kept as empty lines.
  int last = -1;
  for (int r = 0; r < impl_->rows; ++r)
    if (!row(r).empty()) last = r;
  for (int r = 0; r <= last; ++r) {
    all += row(r);
    if (r < last) all += '\n';
  }
  return all;
}

CellLook VtermScreen::look(int r, int c) const {
  CellLook l;
  VTermScreenCell cell;
  if (!vterm_screen_get_cell(impl_->screen, VTermPos{r, c}, &cell)) return l;
  // A colour given as RGB is not indexed and so reads as -1, the same as the default.
  if (VTERM_COLOR_IS_INDEXED(&cell.fg) && !VTERM_COLOR_IS_DEFAULT_FG(&cell.fg)) l.fg = cell.fg.indexed.idx;
  if (VTERM_COLOR_IS_INDEXED(&cell.bg) && !VTERM_COLOR_IS_DEFAULT_BG(&cell.bg)) l.bg = cell.bg.indexed.idx;
  l.bold = cell.attrs.bold;
  l.blink = cell.attrs.blink;
  return l;
}

int VtermScreen::cursor_row() const {
  VTermPos p;
  vterm_state_get_cursorpos(vterm_obtain_state(impl_->vt), &p);
  return p.row;
}

int VtermScreen::cursor_col() const {
  VTermPos p;
  vterm_state_get_cursorpos(vterm_obtain_state(impl_->vt), &p);
  return p.col;
}

// Compares after each piece, since later output could paint over a difference. The memory and both
// screens carry on from piece to piece, and the byte counts stop with the piece that first
// differs.
LineFilteredRun run_line_filtered(const std::vector<std::string>& pieces) {
  LineFilteredRun run;
  terminal::LineMemory memory;
  VtermScreen plain(25, 80), filtered(25, 80);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    std::string out;
    memory.filter(pieces[i], out);
    plain.feed(pieces[i]);
    filtered.feed(out);
    run.plain_bytes += pieces[i].size();
    run.filtered_bytes += out.size();
    std::string d = screen_difference(plain, filtered);
    if (!d.empty()) {
      run.difference = "after piece " + std::to_string(i) + ": " + d;
      break;
    }
  }
  return run;
}

std::string screen_difference(const VtermScreen& a, const VtermScreen& b, int rows, int cols) {
  for (int r = 0; r < rows; ++r) {
    // Text comes before looks, so a row differing in both is reported by its text.
    std::string ra = a.row(r), rb = b.row(r);
    if (ra != rb) return "row " + std::to_string(r) + ": \"" + ra + "\" / \"" + rb + "\"";
    for (int c = 0; c < cols; ++c) {
      // Blanks are compared too: row() trims them at the end, but their background may still
      // differ.
      CellLook x = a.look(r, c), y = b.look(r, c);
      if (x.fg != y.fg || x.bg != y.bg || x.bold != y.bold || x.blink != y.blink)
        return "look of row " + std::to_string(r) + " column " + std::to_string(c);
    }
  }
  if (a.cursor_row() != b.cursor_row() || a.cursor_col() != b.cursor_col())
    return "cursor at " + std::to_string(a.cursor_row()) + "," + std::to_string(a.cursor_col()) + " / " +
           std::to_string(b.cursor_row()) + "," + std::to_string(b.cursor_col());
  return "";
}

}  // namespace testlib
#endif
