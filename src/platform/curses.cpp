// The sysop's terminal: ncursesw drawing of the PC screen model (direct
// video) or raw pass-through (BIOS), raw key bytes, resize, and giving the
// terminal back exactly as it was found.
#define NCURSES_WIDECHAR 1
#include "platform/curses.h"

#include <ncursesw/curses.h>
#include <errno.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <type_traits>
#include <clocale>
#include <cstring>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/curses_cp437.h"
#include "platform/loaded_library.h"
#include "platform/signals.h"

namespace platform {

namespace {

// What a crash handler needs to put the terminal back: prepared at open, read
// with nothing but write(2) and tcsetattr(3).
struct EmergencyRestore {
  // Set last in open() and cleared first in close(), so console_emergency_restore() acts only
  // between the two, when the fields below are filled in.
  volatile sig_atomic_t armed = 0;
  int fd = -1;
  struct termios saved {};
  // Counted by seq_len, with no NUL at the end. Without curses, suspend() and close() send these
  // same bytes.
  char seq[256] = {};
  std::size_t seq_len = 0;
};

// A flag and not a count: several size changes between two calls of poll_resize() are answered as
// one.
volatile sig_atomic_t g_resized = 0;
void on_winch(int) { g_resized = 1; }

// ncursesw, loaded when a console is first drawn with it: a call without a
// console (most of them) maps neither it nor libtinfo at its start.
struct Ncurses {
  // decltype takes each call's exact type from the curses header without referring to the symbol
  // itself, so the program doesn't need the library at link time.
  decltype(&::newterm) newterm;
  decltype(&::set_term) set_term;
  decltype(&::delscreen) delscreen;
  decltype(&::endwin) endwin;
  decltype(&::reset_prog_mode) reset_prog_mode;
  decltype(&::raw) raw;
  decltype(&::noecho) noecho;
  decltype(&::nonl) nonl;
  decltype(&::intrflush) intrflush;
  decltype(&::keypad) keypad;
  decltype(&::typeahead) typeahead;
  decltype(&::has_colors) has_colors;
  decltype(&::start_color) start_color;
  decltype(&::assume_default_colors) assume_default_colors;
  decltype(&::init_pair) init_pair;
  decltype(&::tigetstr) tigetstr;
  decltype(&::setcchar) setcchar;
  decltype(&::wmove) wmove;
  decltype(&::wadd_wch) wadd_wch;
  decltype(&::werase) werase;
  decltype(&::clearok) clearok;
  decltype(&::curs_set) curs_set;
  decltype(&::wnoutrefresh) wnoutrefresh;
  decltype(&::doupdate) doupdate;
  decltype(&::resizeterm) resizeterm;
  decltype(&::beep) beep;
  // Pointers to the library's own variables, not copies: after resizeterm() the next draw reads
  // the new size through them.
  int* lines;
  int* cols;
  int* colors;
  int* color_pairs;
  WINDOW** stdscr_;
  WINDOW** curscr_;
};

// The module's state: what the crash handlers read, and the library once
// it is loaded.
struct CursesModule {
  EmergencyRestore emergency;
  Ncurses nc{};
  bool loaded = false;   // nc holds the loaded library's calls
};
CursesModule g_curses;

// The library's calls, or nullptr (and why) when it cannot be loaded.
const Ncurses* ncurses(std::string* error) {
  Ncurses& n = g_curses.nc;
  if (g_curses.loaded) return &n;
  LoadedLibrary lib("libncursesw.so.6");
// The one argument names both the member to fill and, through #name, the symbol to look up, so the
// two can't drift apart.
#define VARDELO_TAKE(name) lib.take(n.name, #name)
  VARDELO_TAKE(newterm); VARDELO_TAKE(set_term); VARDELO_TAKE(delscreen); VARDELO_TAKE(endwin);
  VARDELO_TAKE(reset_prog_mode); VARDELO_TAKE(raw); VARDELO_TAKE(noecho); VARDELO_TAKE(nonl);
  VARDELO_TAKE(intrflush); VARDELO_TAKE(keypad); VARDELO_TAKE(typeahead); VARDELO_TAKE(has_colors);
  VARDELO_TAKE(start_color); VARDELO_TAKE(assume_default_colors); VARDELO_TAKE(init_pair);
  VARDELO_TAKE(tigetstr); VARDELO_TAKE(setcchar); VARDELO_TAKE(wmove); VARDELO_TAKE(wadd_wch);
  VARDELO_TAKE(werase); VARDELO_TAKE(clearok); VARDELO_TAKE(curs_set); VARDELO_TAKE(wnoutrefresh);
  VARDELO_TAKE(doupdate); VARDELO_TAKE(resizeterm); VARDELO_TAKE(beep);
#undef VARDELO_TAKE
  lib.take(n.lines, "LINES");
  lib.take(n.cols, "COLS");
  lib.take(n.colors, "COLORS");
  lib.take(n.color_pairs, "COLOR_PAIRS");
  lib.take(n.stdscr_, "stdscr");
  lib.take(n.curscr_, "curscr");
  if (!lib.complete()) {
    if (error) *error = "cannot load ncursesw: " + lib.why();
    // A table filled only in part is emptied again. Since loaded stays false, the next call tries
    // the load afresh.
    n = Ncurses{};
    return nullptr;
  }
  lib.release();
  g_curses.loaded = true;
  return &n;
}

// PC colour numbers (blue = 1, red = 4) to curses colours (red = 1, blue = 4).
constexpr short kPcToCurses[8] = {COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN,
                                  COLOR_RED, COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

void append_cap(const Ncurses& nc, std::string& s, const char* name) {
  // tigetstr answers nullptr for a capability the terminal lacks and (char*)-1 for a name that is
  // no string capability; either way nothing is appended.
  char* v = nc.tigetstr(const_cast<char*>(name));
  if (v && v != reinterpret_cast<char*>(-1)) s += v;
}

// Writes all of `data` to a terminal; a terminal that stops taking bytes
// for a second loses the rest rather than hanging the door.
void write_all(int fd, const char* data, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, data, n);
    if (w > 0) {
      data += w;
      n -= static_cast<std::size_t>(w);
    } else if (w < 0 && errno == EINTR) {
      continue;
    } else if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // The second is counted anew at each stall, so a slow terminal that keeps taking some bytes
      // still gets everything.
      pollfd p{fd, POLLOUT, 0};
      if (poll(&p, 1, 1000) <= 0) return;
    } else {
      return;
    }
  }
}

// One console in two modes. With direct_ set, open() makes a curses screen, and from then on a
// non-null screen_ sends each method down the curses road; otherwise bytes go to the terminal as
// they come. open_ and suspended_ gate the calls that touch the terminal: suspend() hands it back
// for a while, resume() takes it again, and close() ends both modes.
class TerminalConsole : public ConsoleDevice {
 public:
  TerminalConsole(int in_fd, int out_fd, bool direct) : in_fd_(in_fd), out_fd_(out_fd), direct_(direct) {}
  ~TerminalConsole() override { close(); }

  bool open(std::string* error) {
    // Read before anything is changed: make_raw() derives its modes from saved_, and suspend(),
    // close() and the crash road put saved_ back.
    if (tcgetattr(in_fd_, &saved_) != 0) {
      if (error) *error = "the console is not a terminal";
      return false;
    }
    install_termination_restore();
    struct sigaction sa {};
    sa.sa_handler = on_winch;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGWINCH, &sa, &old_winch_);
    // Cleared after the handler is in place, so a resize noted for an earlier console isn't
    // reported for this one.
    g_resized = 0;
    std::string restore;
    if (direct_) {
      if (!open_curses(error, restore)) {
        // open_ is still false here, so close() would do nothing: the old handler has to be put
        // back on the spot.
        sigaction(SIGWINCH, &old_winch_, nullptr);
        return false;
      }
    } else {
      make_raw();
      // Attributes off, scroll region back to the whole screen, cursor shown.
      restore = "\x1b[0m\x1b[r\x1b[?25h";
    }
    // Everything the crash handler reads is stored before armed is set. A sequence longer than the
    // buffer is cut to its 256 bytes.
    g_curses.emergency.fd = out_fd_;
    g_curses.emergency.saved = saved_;
    g_curses.emergency.seq_len = std::min(restore.size(), sizeof g_curses.emergency.seq);
    std::memcpy(g_curses.emergency.seq, restore.data(), g_curses.emergency.seq_len);
    g_curses.emergency.armed = 1;
    open_ = true;
    return true;
  }

  int rows() const override {
    // Curses keeps its own idea of the height, which changes only in poll_resize(), so drawing and
    // rows() agree. In raw mode the terminal is asked each time, with 25 when it gives no height.
    if (direct_ && screen_) return std::max(*nc_->lines, 1);
    struct winsize ws {};
    if (ioctl(out_fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0) return ws.ws_row;
    return 25;
  }
  bool monochrome() const override { return mono_; }

  // Puts only the cells that differ from shadow_, the copy of what was last handed to curses.
  // `cells` holds nrows * ncols cells, row by row; the cursor position counts from 1.
  void draw(const ConsoleCell* cells, int nrows, int ncols, int ccol, int crow,
            bool visible) override {
    if (!open_ || suspended_ || !screen_) return;
    const Ncurses& nc = *nc_;
    const int show_rows = std::min(nrows, *nc.lines);
    const int show_cols = std::min(ncols, *nc.cols);
    // With no usable shadow, the window is erased and curses is told to repaint the whole
    // terminal. shadow_valid_ stays as it was until the loop is done, so after a resize or a
    // resume each visible cell is put again, even one equal to a default cell.
    if (!shadow_valid_ || shadow_rows_ != nrows || shadow_cols_ != ncols) {
      shadow_.assign(static_cast<std::size_t>(nrows) * ncols, ConsoleCell{});
      shadow_rows_ = nrows;
      shadow_cols_ = ncols;
      nc.werase(*nc.stdscr_);
      nc.clearok(*nc.curscr_, TRUE);
    }
    for (int r = 0; r < show_rows; ++r) {
      for (int c = 0; c < show_cols; ++c) {
        // The stride is the model's width, not the visible one: with 80 columns shown on a
        // 60-column terminal, row 2, column 5 is still cell 2 * 80 + 5 = 165.
        const std::size_t i = static_cast<std::size_t>(r) * ncols + c;
        if (shadow_valid_ && shadow_[i] == cells[i]) continue;
        put_cell(r, c, cells[i]);
        shadow_[i] = cells[i];
      }
    }
    shadow_valid_ = true;
    // A cursor outside the terminal is hidden, not moved to the edge. Curses counts from 0, so row
    // 25, column 80 becomes wmove(24, 79).
    const bool on_screen = visible && crow >= 1 && crow <= *nc.lines && ccol >= 1 && ccol <= *nc.cols;
    if (on_screen) nc.wmove(*nc.stdscr_, crow - 1, ccol - 1);
    set_cursor(on_screen);
    nc.wnoutrefresh(*nc.stdscr_);
    nc.doupdate();
  }

  void write_through(std::string_view bytes) override {
    if (!open_ || suspended_) return;
    write_all(out_fd_, bytes.data(), bytes.size());
  }

  int read_input(std::uint8_t* buf, int n) override {
    if (!open_ || suspended_ || n <= 0) return 0;
    // Only what is there: the descriptor stays blocking, since it may share
    // its open file with the terminal's output.
    // A wait that has just ended found nothing either: it asked already.
    if (source_quiet_after_wait(in_fd_)) return 0;
    pollfd p{in_fd_, POLLIN, 0};
    const int looked = poll(&p, 1, 0);
    if (looked <= 0 || !(p.revents & POLLIN)) {
      // Only a poll that timed out proves the source empty. An error or a bare hang-up leaves the
      // drained mark as it was.
      if (looked == 0) note_source_drained(in_fd_, true);
      return 0;
    }
    ssize_t r = ::read(in_fd_, buf, static_cast<std::size_t>(n));
    // A short read emptied the source; a full one may have left bytes behind. With n = 16, reading
    // 5 marks it drained and reading 16 does not.
    if (r > 0) note_source_drained(in_fd_, r < n);
    return r > 0 ? static_cast<int>(r) : 0;
  }
  int input_fd() const override { return in_fd_; }

  bool poll_resize() override {
    // While suspended the flag is left set, so a resize in that time is reported after resume().
    if (!g_resized || !open_ || suspended_) return false;
    // Cleared before the size is read: a signal that comes in between sets it again and leads to
    // one more look, where the other order could lose it.
    g_resized = 0;
    if (!direct_) return true;
    struct winsize ws {};
    if (ioctl(out_fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
      nc_->resizeterm(ws.ws_row, ws.ws_col);
    // Forces the next draw to clear and repaint, even if the caller's model keeps its size.
    shadow_valid_ = false;
    return true;
  }

  void beep() override {
    if (!open_ || suspended_) return;
    if (screen_) {
      nc_->beep();
    } else {
      write_all(out_fd_, "\a", 1);
    }
  }

  void suspend() override {
    if (!open_ || suspended_) return;
    if (screen_) {
      nc_->endwin();
    } else {
      write_all(out_fd_, g_curses.emergency.seq, g_curses.emergency.seq_len);
    }
    // TCSADRAIN lets the bytes just written go out before the modes change under them.
    tcsetattr(in_fd_, TCSADRAIN, &saved_);
    suspended_ = true;
  }

  void resume() override {
    if (!open_ || !suspended_) return;
    suspended_ = false;
    if (screen_) {
      // Brings back the terminal modes curses was using; the contents are not known any more, so
      // the shadow is dropped and the next draw repaints everything.
      nc_->reset_prog_mode();
      shadow_valid_ = false;
    } else {
      make_raw();
    }
  }

  // Leaving the curses screen may bring back what the terminal showed before it, so the last
  // picture is written again as plain text after close(). Colours are not kept, and empty rows at
  // the bottom are left out: text down to row 10 of 25 gives ten lines.
  void close_keeping_screen() override {
    if (!open_) return;
    if (!screen_ || !shadow_valid_) {
      close();  // BIOS output already wrote its text on the terminal's own screen
      return;
    }
    std::vector<ConsoleCell> cells = shadow_;
    const int rows = shadow_rows_, cols = shadow_cols_;
    close();
    std::string text;
    int last_row = rows;
    // Looks at characters only: a row of coloured spaces counts as blank.
    auto blank = [&](int r) {
      for (int c = 0; c < cols; ++c)
        if (cells[static_cast<std::size_t>(r) * cols + c].ch != ' ' &&
            cells[static_cast<std::size_t>(r) * cols + c].ch != 0)
          return false;
      return true;
    };
    while (last_row > 0 && blank(last_row - 1)) --last_row;
    for (int r = 0; r < last_row; ++r) {
      std::string line;
      for (int c = 0; c < cols; ++c) {
        std::uint8_t ch = cells[static_cast<std::size_t>(r) * cols + c].ch;
        append_utf8(line, ch == 0 ? U' ' : cp437_to_unicode(ch));
      }
      while (!line.empty() && line.back() == ' ') line.pop_back();
      text += line + "\r\n";
    }
    write_all(out_fd_, text.data(), text.size());
  }

  void close() override {
    if (!open_) return;
    open_ = false;
    // Disarmed before the teardown, so a crash during it doesn't send the restore sequence on top.
    g_curses.emergency.armed = 0;
    if (screen_) {
      // suspend() has already called endwin() for a suspended screen.
      if (!suspended_) nc_->endwin();
      // The screen goes before its streams, which it uses until then.
      nc_->delscreen(screen_);
      screen_ = nullptr;
      if (out_fp_) fclose(out_fp_);
      if (in_fp_) fclose(in_fp_);
      out_fp_ = in_fp_ = nullptr;
    } else if (!suspended_) {
      write_all(out_fd_, g_curses.emergency.seq, g_curses.emergency.seq_len);
    }
    tcsetattr(in_fd_, TCSADRAIN, &saved_);
    sigaction(SIGWINCH, &old_winch_, nullptr);
  }

 private:
  bool open_curses(std::string* error, std::string& restore) {
    nc_ = ncurses(error);
    if (!nc_) return false;
    const Ncurses& nc = *nc_;
    // ncursesw writes characters in the locale's encoding: make it UTF-8.
    std::setlocale(LC_CTYPE, "");
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
    // Curses gets streams on duplicates, so the fclose() calls in close() leave the caller's two
    // descriptors open.
    int out_copy = dup(out_fd_);
    int in_copy = dup(in_fd_);
    out_fp_ = out_copy >= 0 ? fdopen(out_copy, "w") : nullptr;
    in_fp_ = in_copy >= 0 ? fdopen(in_copy, "r") : nullptr;
    if (!out_fp_ || !in_fp_) {
      // Once fdopen() succeeds the stream owns the duplicate and fclose() closes it; a duplicate
      // without a stream must be closed by itself.
      if (out_fp_) fclose(out_fp_); else if (out_copy >= 0) ::close(out_copy);
      if (in_fp_) fclose(in_fp_); else if (in_copy >= 0) ::close(in_copy);
      out_fp_ = in_fp_ = nullptr;
      if (error) *error = "cannot open the console terminal";
      return false;
    }
    screen_ = nc.newterm(nullptr, out_fp_, in_fp_);
    if (!screen_) {
      fclose(out_fp_);
      fclose(in_fp_);
      out_fp_ = in_fp_ = nullptr;
      tcsetattr(in_fd_, TCSADRAIN, &saved_);
      if (error) *error = "unknown terminal type";
      return false;
    }
    nc.set_term(screen_);
    nc.raw();
    nc.noecho();
    nc.nonl();
    nc.intrflush(*nc.stdscr_, FALSE);
    // Keys are read by read_input() straight from the descriptor, so curses is not asked to decode
    // them.
    nc.keypad(*nc.stdscr_, FALSE);
    // Otherwise curses may break off a screen update when it sees keys waiting.
    nc.typeahead(-1);
    mono_ = !nc.has_colors();
    if (!mono_) {
      nc.start_color();
      // pair_for() then numbers 16 foregrounds by 8 backgrounds from 1 to 128, so more than 128
      // pairs are needed, pair 0 included.
      bright_pairs_ = *nc.colors >= 16 && *nc.color_pairs > 128;
      // Eight colours fit 64 pairs only with pair 0 as grey on black.
      if (!bright_pairs_ && (*nc.color_pairs < 64 || nc.assume_default_colors(COLOR_WHITE, COLOR_BLACK) == ERR))
        mono_ = true;
    }
    if (!mono_) {
      for (int bg = 0; bg < 8; ++bg) {
        for (int fg = 0; fg < (bright_pairs_ ? 16 : 8); ++fg) {
          // The low three bits are translated and the bright bit adds 8: PC colour 12 gives red,
          // 1, plus 8 = 9.
          short cf = static_cast<short>(kPcToCurses[fg & 7] + ((fg & 8) ? 8 : 0));
          // Pair 0 can't be set with init_pair(); assume_default_colors() above has made it white
          // on black.
          if (short p = pair_for(fg, bg)) nc.init_pair(p, cf, kPcToCurses[bg]);
        }
      }
    }
    append_cap(nc, restore, "sgr0");
    append_cap(nc, restore, "cnorm");
    append_cap(nc, restore, "rmcup");
    // Unknown as yet, so the first draw sets the cursor whichever state it wants.
    cursor_state_ = -1;
    return true;
  }

  short pair_for(int fg, int bg) const {
    if (bright_pairs_) return static_cast<short>(1 + fg + 16 * bg);
    int n = (fg & 7) + 8 * bg;   // grey on black is pair 0; black on black takes its number
    // With eight colours, grey on black (7) becomes pair 0 and black on black (0) becomes pair 7;
    // the others keep their number, such as red on blue: 4 + 8 * 1 = 12.
    return static_cast<short>(n == 7 ? 0 : n == 0 ? 7 : n);
  }

  void put_cell(int r, int c, ConsoleCell cell) {
    // The attribute byte holds the foreground in bits 0-3, the background in bits 4-6 and blink in
    // bit 7: 0x9E is foreground 14 on background 1, blinking.
    const int fg = cell.attr & 0x0F;
    const int bg = (cell.attr >> 4) & 0x07;
    attr_t a = A_NORMAL;
    short pair = 0;
    if (mono_) {
      // Without colours only black on a coloured background is shown reversed: 0x70 is reversed,
      // 0x1F merely bold.
      if (bg != 0 && (fg & 7) == 0) a |= A_REVERSE;
      if (fg & 8) a |= A_BOLD;
    } else {
      pair = pair_for(fg, bg);
      // Only eight foregrounds have pairs here, so bold stands for the bright bit.
      if ((fg & 8) && !bright_pairs_) a |= A_BOLD;
    }
    if (cell.attr & 0x80) a |= A_BLINK;
    wchar_t wc[2] = {static_cast<wchar_t>(cp437_to_unicode(cell.ch)), 0};
    cchar_t cc;
    nc_->setcchar(&cc, wc, a, pair, nullptr);
    if (nc_->wmove(*nc_->stdscr_, r, c) != ERR) nc_->wadd_wch(*nc_->stdscr_, &cc);
  }

  void set_cursor(bool visible) {
    int want = visible ? 1 : 0;
    if (cursor_state_ != want) {
      nc_->curs_set(want);
      cursor_state_ = want;
    }
  }

  void make_raw() {
    struct termios t = saved_;
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    // With ISIG and ICANON off, Ctrl-C and the like arrive as plain bytes, each key at once and
    // without echo.
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    tcsetattr(in_fd_, TCSADRAIN, &t);
  }

  int in_fd_, out_fd_;
  bool direct_;
  bool open_ = false;
  bool suspended_ = false;
  struct termios saved_ {};
  struct sigaction old_winch_ {};
  const Ncurses* nc_ = nullptr;  // set once the curses screen is asked for
  SCREEN* screen_ = nullptr;
  FILE* out_fp_ = nullptr;
  FILE* in_fp_ = nullptr;
  bool mono_ = false;
  bool bright_pairs_ = false;
  // -1 unknown, 0 hidden, 1 shown; saves a curs_set() call when nothing changes.
  int cursor_state_ = -1;
  std::vector<ConsoleCell> shadow_;
  int shadow_rows_ = 0, shadow_cols_ = 0;
  bool shadow_valid_ = false;
};

}  // namespace

bool is_terminal(int fd) { return isatty(fd) == 1; }

void write_standard_error(std::string_view bytes) { write_all(2, bytes.data(), bytes.size()); }

std::unique_ptr<ConsoleDevice> open_terminal_console(int in_fd, int out_fd, bool direct_video,
                                                     std::string* error) {
  if (!is_terminal(in_fd) || !is_terminal(out_fd)) {
    if (error) *error = "the console is not a terminal";
    return nullptr;
  }
  auto dev = std::make_unique<TerminalConsole>(in_fd, out_fd, direct_video);
  // A failed open() has undone its own changes and left open_ false, so the destructor's close()
  // does nothing.
  if (!dev->open(error)) return nullptr;
  return dev;
}

void console_emergency_restore() noexcept {
  if (!g_curses.emergency.armed) return;
  // Cleared first, so a second signal during the restore doesn't start it over.
  g_curses.emergency.armed = 0;
  std::size_t off = 0;
  while (off < g_curses.emergency.seq_len) {
    ssize_t w = ::write(g_curses.emergency.fd, g_curses.emergency.seq + off, g_curses.emergency.seq_len - off);
    // A failed write gives up on the sequence, but the terminal modes below are still put back.
    if (w <= 0) break;
    off += static_cast<std::size_t>(w);
  }
  // TCSANOW, unlike the TCSADRAIN used elsewhere, doesn't wait for pending output, which a stopped
  // terminal might never take.
  tcsetattr(g_curses.emergency.fd, TCSANOW, &g_curses.emergency.saved);
}

}  // namespace platform
