// The sysop's terminal as a PC text screen: a device that draws a cell model
// with ncursesw ("direct video") or passes text straight through ("BIOS"),
// and hands over the raw bytes of the keys typed on it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

// One character cell of the PC screen: a code page 437 character and its
// attribute (foreground bits 0-3, background bits 4-6, blink bit 7).
struct ConsoleCell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;
  bool operator==(const ConsoleCell&) const = default;
};

class ConsoleDevice {
 public:
  virtual ~ConsoleDevice() = default;
  // Height of the terminal in rows (at least 1).
  virtual int rows() const = 0;
  // True when the terminal shows no colours (the PC's monochrome mode).
  virtual bool monochrome() const { return false; }
  // Direct video: brings the terminal up to date with `cells` (rows x cols,
  // row-major), sending only cells that changed.  The cursor is shown at the
  // 1-based column and row when `cursor_visible`.
  virtual void draw(const ConsoleCell* cells, int rows, int cols, int cursor_col,
                    int cursor_row, bool cursor_visible) = 0;
  // BIOS output: bytes for the terminal as they are (already UTF-8 / VT).
  virtual void write_through(std::string_view bytes) = 0;
  // Raw key bytes typed since the last call; never blocks.  Returns the count.
  virtual int read_input(std::uint8_t* buf, int n) = 0;
  // Descriptor the idle wait watches for keys, or -1.
  virtual int input_fd() const { return -1; }
  // Handles a pending resize; true when the next draw must repaint everything.
  virtual bool poll_resize() { return false; }
  virtual void beep() {}
  // Around a shell or an external program: the terminal as it was found, then back.
  virtual void suspend() = 0;
  virtual void resume() = 0;
  // Gives the terminal back exactly as found.  Idempotent.
  virtual void close() = 0;
  // The same, and the last picture is written out again as plain text after
  // it, so a terminal that switched back from its alternate screen still
  // shows what the door showed last (a fatal report).
  virtual void close_keeping_screen() { close(); }
};

// Opens the terminal on in_fd/out_fd (both must be terminals).  nullptr with a
// reason in *error when there is no usable terminal (not a tty, unknown TERM).
std::unique_ptr<ConsoleDevice> open_terminal_console(int in_fd, int out_fd, bool direct_video,
                                                     std::string* error = nullptr);
// True when fd is a terminal.
bool is_terminal(int fd);
// Bytes for standard error, as they are.
void write_standard_error(std::string_view bytes);

// Puts the terminal back (modes, screen, cursor, colours) from a crash handler:
// only write(2) and tcsetattr(3) on data prepared at open.  Does nothing when
// no terminal console is open or it was already restored.
void console_emergency_restore() noexcept;

}  // namespace platform
