// Self-check of the real drawing path: the model drawn by ncursesw into a
// pseudo-terminal, read back through libvterm as the sysop's terminal shows it.
// Also the code page 437 table against glibc's own CP437 converter.
#include <gtest/gtest.h>

#include <iconv.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "platform/clock.h"
#include "platform/curses.h"
#include "platform/curses_cp437.h"
#include "platform/pty.h"
#include "terminal/console.h"
#include "testlib/door_state.h"
#include "testlib/fake_clock.h"

#ifdef VARDELO_HAVE_VTERM
#include <vterm.h>
#endif

namespace {

TEST(ConsoleCp437, TableAgreesWithIconv) {
  iconv_t cd = iconv_open("UTF-32LE", "CP437");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  for (int c = 0x20; c < 0x100; ++c) {
    if (c == 0x7F) continue;   // iconv keeps DEL a control; the PC shows a house
    char in = static_cast<char>(c);
    char32_t out = 0;
    char* ip = &in;
    char* op = reinterpret_cast<char*>(&out);
    size_t il = 1, ol = sizeof out;
    ASSERT_NE(iconv(cd, &ip, &il, &op, &ol), static_cast<size_t>(-1)) << c;
    EXPECT_EQ(platform::cp437_to_unicode(static_cast<std::uint8_t>(c)), out) << c;
    EXPECT_EQ(platform::unicode_to_cp437(out), c) << c;
  }
  iconv_close(cd);
  // The glyphs of the control codes, which iconv leaves as controls.
  EXPECT_EQ(platform::cp437_to_unicode(0x01), U'\u263A');
  EXPECT_EQ(platform::cp437_to_unicode(0x18), U'\u2191');
  EXPECT_EQ(platform::cp437_to_unicode(0x19), U'\u2193');
  EXPECT_EQ(platform::cp437_to_unicode(0x7F), U'\u2302');
  EXPECT_EQ(platform::cp437_to_unicode(0x00), U' ');
}

#ifdef VARDELO_HAVE_VTERM

// A pseudo-terminal whose master side is drained into libvterm by a thread
// (the drawing blocks when nobody reads).
class PtyTerminal {
 public:
  PtyTerminal(int rows, int cols) : rows_(rows), cols_(cols) {
    ok_ = pty_.open({.raw = false, .nonblocking = false, .rows = rows, .cols = cols});
    vt_ = vterm_new(rows, cols);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
    if (ok_) reader_ = std::thread([this] { drain(); });
  }
  ~PtyTerminal() {
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    pty_.close();
    vterm_free(vt_);
  }
  bool ok() const { return ok_; }
  void resize(int rows, int cols) {
    std::lock_guard<std::mutex> g(mu_);
    pty_.set_size(rows, cols);
    vterm_set_size(vt_, rows, cols);
    rows_ = rows;
    cols_ = cols;
  }
  int slave() const { return pty_.slave(); }

  // Waits until the output has settled, then reads row r (0-based) as UTF-8.
  std::string row(int r) {
    settle();
    std::lock_guard<std::mutex> g(mu_);
    std::string s;
    for (int c = 0; c < cols_; ++c) {
      VTermScreenCell cell;
      if (!vterm_screen_get_cell(screen_, VTermPos{r, c}, &cell)) break;
      platform::append_utf8(s, cell.chars[0] ? cell.chars[0] : U' ');
    }
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
  VTermScreenCell cell(int r, int c) {
    settle();
    std::lock_guard<std::mutex> g(mu_);
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{r, c}, &cell);
    return cell;
  }
  std::string raw() {
    settle();
    std::lock_guard<std::mutex> g(mu_);
    return raw_;
  }

 private:
  void settle() {
    // Output is written synchronously; give the reader a moment to take the last bytes.
    for (int i = 0; i < 50; ++i) {
      std::size_t before = bytes_.load();
      usleep(20000);
      if (bytes_.load() == before && before > 0) return;
    }
  }
  void drain() {
    char buf[4096];
    while (!stop_) {
      pollfd p{pty_.master(), POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      ssize_t n = ::read(pty_.master(), buf, sizeof buf);
      if (n <= 0) continue;
      std::lock_guard<std::mutex> g(mu_);
      raw_.append(buf, static_cast<std::size_t>(n));
      vterm_input_write(vt_, buf, static_cast<std::size_t>(n));
      vterm_screen_flush_damage(screen_);
      bytes_ += static_cast<std::size_t>(n);
    }
  }

  int rows_, cols_;
  platform::Pty pty_;
  bool ok_ = false;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  std::thread reader_;
  std::atomic<bool> stop_{false};
  std::atomic<std::size_t> bytes_{0};
  std::mutex mu_;
  std::string raw_;
};

class ConsoleDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    testlib::fresh_door_state(clock_);
    setenv("TERM", "xterm-256color", 1);
  }
  void TearDown() override {
    terminal::reset_console_for_tests();  // the terminal given back
    platform::set_clock(nullptr);
  }
  testlib::FakeClock clock_;
};

void check_box_on_terminal();

void draw_box() {
  terminal::scroll_window();
  terminal::console_write("\x1b[2J\x1b[1;33;44m\xc9\xcd\xcd\xcd\xbb\r\n\xba Hi\xba\r\n\xc8\xcd\xcd\xcd\xbc");
  terminal::console_write("\x1b[0m");
  terminal::full_window();
  terminal::goto_xy(1, 24);
  terminal::colour_reverse();
  terminal::console_write(" status \x18\x19");
  terminal::scroll_window();
}

TEST_F(ConsoleDraw, BoxDrawnThroughNcursesReadsBackThroughVterm) {
  for (const char* type : {"xterm-256color", "xterm"}) {
    SCOPED_TRACE(type);
    setenv("TERM", type, 1);
    check_box_on_terminal();
    terminal::reset_console_for_tests();
  }
}

void check_box_on_terminal() {
  PtyTerminal term(25, 80);
  ASSERT_TRUE(term.ok());
  struct termios before {};
  tcgetattr(term.slave(), &before);
  std::string err;
  auto dev = platform::open_terminal_console(term.slave(), term.slave(), true, &err);
  ASSERT_TRUE(dev) << err;
  terminal::console_init_with(std::move(dev), true);
  draw_box();
  EXPECT_EQ(term.row(0), "╔═══╗");
  EXPECT_EQ(term.row(1), "║ Hi║");
  EXPECT_EQ(term.row(2), "╚═══╝");
  EXPECT_EQ(term.row(23), " status ↑↓");
  VTermScreenCell c = term.cell(1, 2);
  EXPECT_TRUE(c.attrs.bold || (VTERM_COLOR_IS_INDEXED(&c.fg) && c.fg.indexed.idx == 11));
  ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&c.bg));
  EXPECT_EQ(c.bg.indexed.idx, 4);   // PC blue is the terminal's blue
  // Only changed cells are sent: one more character costs a few bytes, not a screen.
  std::size_t size = term.raw().size();
  terminal::goto_xy(1, 4);
  terminal::console_write("!");
  EXPECT_LT(term.raw().size() - size, 40u);
  EXPECT_EQ(term.row(3), "!");

  terminal::console_shutdown();
  struct termios after {};
  tcgetattr(term.slave(), &after);
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
}

TEST_F(ConsoleDraw, SmallTerminalIsClippedAndResizeRedraws) {
  PtyTerminal term(10, 40);
  ASSERT_TRUE(term.ok());
  auto dev = platform::open_terminal_console(term.slave(), term.slave(), true);
  ASSERT_TRUE(dev);
  terminal::console_init_with(std::move(dev), true);
  EXPECT_EQ(terminal::status_top(), 23);   // the model keeps the PC's 25 rows
  draw_box();
  terminal::console_write("\x1b[5;30H0123456789abcdefghijklmnopqrstuvwxyz");
  EXPECT_EQ(term.row(0), "╔═══╗");
  EXPECT_EQ(term.row(4).substr(29), "0123456789a");
  // A resize to 80x25 shows the status row that did not fit before.
  term.resize(25, 80);
  raise(SIGWINCH);
  terminal::local_key_waiting();
  EXPECT_EQ(term.row(23), " status ↑↓");
  terminal::console_shutdown();
}

TEST_F(ConsoleDraw, BiosOutputOnARealTerminal) {
  PtyTerminal term(25, 80);
  ASSERT_TRUE(term.ok());
  auto dev = platform::open_terminal_console(term.slave(), term.slave(), false);
  ASSERT_TRUE(dev);
  terminal::console_init_with(std::move(dev), false);
  draw_box();
  EXPECT_EQ(term.row(0), "╔═══╗");
  EXPECT_EQ(term.row(2), "╚═══╝");
  EXPECT_EQ(term.row(23), " status ↑↓");
  // The window scrolls; the status row stays.
  terminal::console_write("\x1b[23;1H");
  for (int i = 0; i < 5; ++i) terminal::console_write("\r\nline");
  EXPECT_EQ(term.row(22), "line");
  EXPECT_EQ(term.row(23), " status ↑↓");
  terminal::console_shutdown();
}

#endif

}  // namespace
