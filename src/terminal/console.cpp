// The local console: the model the door's output is interpreted onto, drawn
// on the sysop's terminal by the platform device, the local keyboard, and the
// diagnostic channel.
#include "terminal/console.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/clock.h"
#include "platform/curses_cp437.h"
#include "platform/fs.h"
#include "platform/line.h"
#include "platform/term_keys.h"
#include "support/dates.h"
#include "support/settings.h"

namespace terminal {

namespace {

constexpr int kEscWaitMs = 50;        // a lone ESC is the Esc key after this long
constexpr std::size_t kRawMax = 256;  // undecoded key bytes held at most
constexpr std::size_t kKeysMax = 128; // decoded key bytes held at most; the rest waits in the terminal

// BIOS output: the model's changes as the VT sequences that make the same
// picture on the sysop's terminal, text passed straight through.
class BiosTranslator : public ScreenListener {
 public:
  std::string out;
  int term_col = -1, term_row = -1;   // where the terminal's cursor is; -1 unknown
  int term_attr = -1;

  void goto_pos(int col, int row) {
    if (col == term_col && row == term_row) return;
    out += "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H";
    term_col = col;
    term_row = row;
  }
  void set_attr(std::uint8_t a) {
    if (a == term_attr) return;
    static const char kPcToAnsi[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};
    out += "\x1b[0";
    if (a & 0x08) out += ";1";
    if (a & 0x80) out += ";5";
    out += ";3";
    out += kPcToAnsi[a & 7];
    out += ";4";
    out += kPcToAnsi[(a >> 4) & 7];
    out += "m";
    term_attr = a;
  }
  void glyphs(std::string_view g) {
    for (char c : g) platform::append_utf8(out, platform::cp437_to_unicode(static_cast<std::uint8_t>(c)));
  }

  void on_text(std::string_view g, int col, int row, std::uint8_t attr) override {
    goto_pos(col, row);
    set_attr(attr);
    glyphs(g);
    term_col = col + static_cast<int>(g.size());
    if (term_col > kScreenCols) term_col = -1;   // the terminal's pending wrap: say where next time
  }
  void on_clear(int left, int top, int right, int bottom, std::uint8_t attr) override {
    set_attr(attr);
    for (int r = top; r <= bottom; ++r) {
      goto_pos(left, r);
      out += "\x1b[" + std::to_string(right - left + 1) + "X";
    }
  }
  void on_scroll(int left, int top, int right, int bottom, std::uint8_t attr) override {
    set_attr(attr);
    out += "\x1b[" + std::to_string(top) + ";" + std::to_string(bottom) + "r";
    out += "\x1b[" + std::to_string(bottom) + ";1H\n\x1b[r";
    term_col = term_row = -1;
  }
  void on_cursor(int, int) override {}
  void on_bell() override { out += '\a'; }
};

struct ConsoleState {
  Screen screen{25};
  AnsiState ansi;
  int status_top = 23;
  bool direct_video = true;
  bool initialised = false;
  bool suspended = false;
  bool cursor_parked = false;
  std::uint8_t saved_attr = 0x07;
  std::unique_ptr<platform::ConsoleDevice> device;
  BiosTranslator bios;
  std::string raw;              // key bytes not yet decoded
  std::string keys;             // PC key bytes ready
  long pending_since = -1;      // ms of day a begun sequence was first seen
  std::function<void(std::string_view)> diag_sink;
  bool reports_to_stderr = true;   // headless, and standard error is not the caller's line
  // Output for a model nobody sees (no cells kept, nobody told), not yet
  // interpreted: it is carried out on the model, in one piece, before
  // anything reads or changes the model (or when 4 KB are held), so what is
  // read is the same.
  char unread[4096];
  std::size_t unread_size = 0;
  bool unread_moves = false;   // unread holds an ESC: it may position the cursor
};

ConsoleState g_console;
ConsoleState& st() { return g_console; }

void unpark();
void show();


void interpret(ConsoleState& s, std::string_view bytes) {
  unpark();
  ansi_write(s.screen, s.ansi, bytes);
  show();
}

// Brings the model up to date with the output it has not yet followed.
void settle() {
  ConsoleState& s = g_console;
  if (s.unread_size == 0) return;
  interpret(s, std::string_view(s.unread, s.unread_size));
  s.unread_size = 0;
  s.unread_moves = false;
}

// The model is only followed, never shown.
bool unseen() { return !g_console.screen.keep_cells && !g_console.screen.listener && !g_console.device; }

bool live() { return st().device && !st().suspended; }

// Brings the terminal up to date after an operation on the model.
void show() {
  ConsoleState& s = st();
  if (!live()) {
    s.bios.out.clear();
    return;
  }
  if (s.direct_video) {
    if (s.screen.dirty) {
      s.device->draw(s.screen.cells().data(), s.screen.rows(), kScreenCols, s.screen.cursor_col(),
                     s.screen.cursor_row(), !s.cursor_parked);
      s.screen.dirty = false;
    }
    return;
  }
  if (!s.cursor_parked) s.bios.goto_pos(s.screen.cursor_col(), s.screen.cursor_row());
  if (!s.bios.out.empty()) {
    s.device->write_through(s.bios.out);
    s.bios.out.clear();
  }
  s.screen.dirty = false;
}

void unpark() {
  ConsoleState& s = st();
  if (!s.cursor_parked) return;
  s.cursor_parked = false;
  s.screen.dirty = true;
  if (!s.direct_video) s.bios.out += "\x1b[?25h";
}

// Paints the whole model on a BIOS terminal (start-up, after a shell).
void bios_repaint() {
  ConsoleState& s = st();
  BiosTranslator& b = s.bios;
  b.term_col = b.term_row = b.term_attr = -1;
  b.out += "\x1b[0m\x1b[H\x1b[2J";
  for (int r = 1; r <= s.screen.rows(); ++r) {
    for (int c = 1; c <= kScreenCols; ++c) {
      Cell cell = s.screen.at(c, r);
      // The last cell of the last row would scroll the terminal.
      if (r == s.screen.rows() && c == kScreenCols) break;
      b.goto_pos(c, r);
      b.set_attr(cell.attr);
      b.glyphs(std::string_view(reinterpret_cast<const char*>(&cell.ch), 1));
      b.term_col = c + 1;
    }
  }
  if (s.cursor_parked) b.out += "\x1b[?25l";
  s.screen.dirty = true;
}

void repaint() {
  ConsoleState& s = st();
  if (!s.direct_video) bios_repaint();
  s.screen.dirty = true;
  show();
}

void service_keys() {
  ConsoleState& s = st();
  if (!live()) return;
  if (s.device->poll_resize()) repaint();
  if (s.keys.size() < kKeysMax && s.raw.size() < kRawMax) {
    std::uint8_t buf[kRawMax];
    int n = s.device->read_input(buf, static_cast<int>(kRawMax - s.raw.size()));
    if (n > 0) s.raw.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
  }
  while (!s.raw.empty() && s.keys.size() < kKeysMax) {
    bool timed_out = false;
    if (s.pending_since >= 0) {
      long waited = support::clock_ms() - s.pending_since;
      timed_out = waited < 0 || waited >= kEscWaitMs;   // midnight counts as long enough
    }
    platform::KeyDecode d = platform::decode_key(s.raw, timed_out);
    if (d.consumed == 0) {
      if (s.pending_since < 0) s.pending_since = support::clock_ms();
      break;
    }
    s.keys.append(reinterpret_cast<const char*>(d.out), static_cast<std::size_t>(d.out_len));
    s.raw.erase(0, static_cast<std::size_t>(d.consumed));
    s.pending_since = -1;
  }
}

void install_device(std::unique_ptr<platform::ConsoleDevice> device) {
  ConsoleState& s = st();
  s.device = std::move(device);
  if (s.device && s.device->input_fd() >= 0) platform::add_wait_fd(s.device->input_fd());
}

void release_device(bool keep_screen = false) {
  ConsoleState& s = st();
  if (!s.device) return;
  if (s.device->input_fd() >= 0) platform::remove_wait_fd(s.device->input_fd());
  if (keep_screen) s.device->close_keeping_screen();
  else s.device->close();
  s.device.reset();
}

}  // namespace

ConsoleChoice choose_console(const char* pcb, const char* ovcrt, const char* kelconsole,
                             const char* kelcomm, bool have_terminal) {
  ConsoleChoice c;
  c.direct_video = !((pcb && std::strstr(pcb, "/BIO")) || ovcrt);
  c.headless = !have_terminal || (kelconsole && std::strcmp(kelconsole, "none") == 0) ||
               (kelcomm && std::strcmp(kelcomm, "stdio") == 0);
  return c;
}

void console_init() {
  if (st().initialised) return;
  // Unset is a null pointer, as choose_console takes it.
  auto c_str = [](support::Setting s) {
    const auto& v = support::setting(s);
    return v ? v->c_str() : nullptr;
  };
  using support::Setting;
  ConsoleChoice c = choose_console(c_str(Setting::pcb), c_str(Setting::ovcrt), c_str(Setting::kelconsole),
                                   c_str(Setting::kelcomm),
                                   platform::is_terminal(0) && platform::is_terminal(1));
  std::unique_ptr<platform::ConsoleDevice> dev;
  if (!c.headless) dev = platform::open_terminal_console(0, 1, c.direct_video);
  console_init_with(std::move(dev), c.direct_video);
  // Nobody sees a headless console's cells: the model keeps only what the
  // door reads back (cursor, window, attribute).
  if (c.headless) {
    st().screen.keep_cells = false;
    st().screen.listener = nullptr;
  }
  if (st().reports_to_stderr) {
    const auto& line_name = support::setting(support::Setting::kelcomm);
    st().reports_to_stderr = !(line_name && platform::line_is_standard_error(*line_name));
  }
}

void console_init_with(std::unique_ptr<platform::ConsoleDevice> device, bool direct) {
  ConsoleState& s = st();
  if (s.initialised) release_device();
  s.initialised = true;
  s.direct_video = direct;
  s.suspended = false;
  s.cursor_parked = false;
  s.status_top = 23;
  // The terminal's height stands in for the adapter's font query: a taller
  // screen gets a larger scroll window, never a smaller one than the PC's.
  if (device && direct) s.status_top = std::clamp(device->rows() - 2, 23, 250);
  s.screen = Screen(s.status_top + 2);
  s.screen.listener = direct ? nullptr : &s.bios;
  s.bios = BiosTranslator{};
  s.ansi = AnsiState{};
  s.ansi.take_colours(s.screen.attr());
  s.ansi.monochrome = device && device->monochrome();
  s.raw.clear();
  s.keys.clear();
  s.unread_size = 0;   // it was for the model just replaced
  s.unread_moves = false;
  s.pending_since = -1;
  s.reports_to_stderr = !device;
  install_device(std::move(device));
  full_window();
  repaint();
}

bool console_started() { return st().initialised; }

void console_shutdown(bool keep_screen) {
  settle();
  ConsoleState& s = st();
  if (!s.device) return;
  if (keep_screen) show();  // what the model holds is what the sysop reads
  s.cursor_parked = false;
  release_device(keep_screen);
  s.suspended = false;
  // The file layer's reports stay on the diagnostic channel: its default,
  // standard output, may be the caller's line.
}

void console_suspend() {
  settle();
  ConsoleState& s = st();
  if (!live()) return;
  show();
  if (s.device->input_fd() >= 0) platform::remove_wait_fd(s.device->input_fd());
  s.device->suspend();
  s.suspended = true;
}

void console_resume() {
  ConsoleState& s = st();
  if (!s.device || !s.suspended) return;
  s.device->resume();
  s.suspended = false;
  if (s.device->input_fd() >= 0) platform::add_wait_fd(s.device->input_fd());
  repaint();
}

void reset_console_for_tests() {
  ConsoleState& s = st();
  release_device();
  s.diag_sink = {};
  s.initialised = false;
  s.status_top = 23;
  s.direct_video = true;
  s.suspended = false;
  s.cursor_parked = false;
  s.saved_attr = 0x07;
  s.screen = Screen(25);
  s.screen.listener = nullptr;
  s.bios = BiosTranslator{};
  s.ansi = AnsiState{};
  s.raw.clear();
  s.keys.clear();
  s.unread_size = 0;   // it was for the model just replaced
  s.unread_moves = false;
  s.pending_since = -1;
  s.reports_to_stderr = true;
}

bool console_headless() { return !st().device; }
bool direct_video() { return st().direct_video; }
int status_top() { return st().status_top; }

void console_write(std::string_view bytes) {
  ConsoleState& s = g_console;
  if (bytes.empty()) return;
  if (!unseen()) {
    settle();
    interpret(s, bytes);
    return;
  }
  // What does not fit goes after what is held, at once.
  if (bytes.size() > sizeof s.unread - s.unread_size) {
    settle();
    if (bytes.size() > sizeof s.unread) return interpret(s, bytes);
  }
  if (!s.unread_moves && bytes.find('\x1b') != std::string_view::npos) s.unread_moves = true;
  std::memcpy(s.unread + s.unread_size, bytes.data(), bytes.size());
  s.unread_size += bytes.size();
}

bool local_key_waiting() {
  service_keys();
  return !st().keys.empty();
}

int local_key_wait_hint_ms() {
  const ConsoleState& s = st();
  if (s.raw.empty() || s.pending_since < 0) return -1;
  long left = kEscWaitMs - (support::clock_ms() - s.pending_since);
  return left < 1 ? 1 : static_cast<int>(left);
}

std::uint8_t local_read_key() {
  ConsoleState& s = st();
  // Callers ask local_key_waiting first; the wait here is only a bound for those who do not.
  for (int i = 0; i < 100 && s.keys.empty(); ++i) {
    service_keys();
    if (!s.keys.empty() || !live()) break;
    platform::clock().idle(kEscWaitMs);
  }
  if (s.keys.empty()) return 0xFF;
  auto k = static_cast<std::uint8_t>(s.keys.front());
  s.keys.erase(0, 1);
  return k;
}

void set_window(int left, int top, int right, int bottom) {
  settle();
  unpark();
  st().screen.set_window(left, top, right, bottom);
  show();
}
void full_window() { set_window(1, 1, kScreenCols, st().status_top + 2); }
void scroll_window() { set_window(1, 1, kScreenCols, st().status_top); }

void goto_xy(int col, int row) {
  settle();
  unpark();
  st().screen.goto_xy(col, row);
  show();
}
int where_x() {
  settle();
  return st().screen.where_x();
}
int where_y() {
  settle();
  return st().screen.where_y();
}

void clear_screen() {
  settle();
  unpark();
  st().screen.clear_window();
  show();
}
void clear_to_eol() {
  settle();
  st().screen.clear_to_eol();
  show();
}

void hide_cursor() {
  settle();
  ConsoleState& s = st();
  if (s.cursor_parked) return;
  s.cursor_parked = true;
  s.screen.dirty = true;
  if (!s.direct_video) s.bios.out += "\x1b[?25l";
  show();
}

void colour_normal() { set_text_attribute(0x07); }
void colour_reverse() { set_text_attribute(0x70); }
void colour_blink() { set_text_attribute(0xF0); }
void save_attribute() { st().saved_attr = text_attribute(); }
void restore_attribute() { set_text_attribute(st().saved_attr); }
std::uint8_t text_attribute() {
  settle();
  return st().screen.attr();
}
void set_text_attribute(std::uint8_t attr) {
  settle();
  st().screen.set_attr(attr);
}

bool screen_moved() {
  // Only a sequence moves it: unread text without one leaves the answer.
  if (!st().ansi.screen_moved && st().unread_moves) settle();
  return st().ansi.screen_moved;
}
void clear_screen_moved() {
  settle();
  st().ansi.screen_moved = false;
}

void headless_report(std::string_view line) {
  if (!st().reports_to_stderr) return;
  std::string out;
  for (char c : line) {
    auto b = static_cast<std::uint8_t>(c);
    if (b < 0x80) out += c;
    else platform::append_utf8(out, platform::cp437_to_unicode(b));
  }
  // CR LF: a host that relays standard error to the caller passes it to a
  // terminal, where a bare LF does not return the carriage.
  out += "\r\n";
  platform::write_standard_error(out);
}

void set_diagnostic_sink(std::function<void(std::string_view)> sink) { st().diag_sink = std::move(sink); }

void diagnostic_line(std::string_view text) {
  ConsoleState& s = st();
  if (s.diag_sink) {
    s.diag_sink(text);
    return;
  }
  console_write(text);
  console_write("\r\n");
  headless_report(text);  // without a screen the sysop reads standard error
}

const Screen& console_screen() {
  settle();
  return st().screen;
}
const AnsiState& console_ansi() {
  settle();
  return st().ansi;
}

}  // namespace terminal
