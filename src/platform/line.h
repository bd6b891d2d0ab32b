// The caller's line: a byte pipe to the caller with modem-style control lines.
// One interface, several kinds: a serial or pseudo-terminal device, standard
// input/output, an inherited socket (tests put a line in memory behind it).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

class Line {
 public:
  virtual ~Line() = default;

  // Reads up to n bytes that are already there; never blocks.  Returns the
  // count, 0 when nothing is waiting.  End of input marks the carrier lost.
  virtual int read(std::uint8_t* buf, int n) = 0;
  // Writes up to n bytes without blocking; returns how many were taken (0 when
  // the line is full or gone).  A broken pipe marks the carrier lost.
  virtual int write(const std::uint8_t* buf, int n) = 0;
  // Bytes written but still queued below us (in the kernel), or -1 when the
  // line cannot tell.  Lets the driver keep its own ring the real queue.
  virtual int output_queued() { return -1; }
  // How much of our output the kernel may hold below us.  Little for a line
  // with modem lines (a serial port drains at its line speed, and XOFF must
  // act on what is still in our ring); more for a pseudo-terminal, whose
  // reader is a program (a telnet or ssh daemon) taking it at memory speed:
  // keeping that to 2 KB would make every write wait for the reader.
  virtual int kernel_slack() const { return 2048; }
  // Pushes out bytes the line itself still holds (a protocol layer's
  // escapes, a character cut by a full kernel queue).  True when none are
  // left; the driver calls it before every write and before it calls
  // output gone.
  virtual bool flush() { return true; }

  // Asks the line (the kernel) every time.
  virtual bool carrier() = 0;
  // The line showed within the last few milliseconds that its other side is
  // there (a read found it open, a write was taken, a carrier test passed),
  // and has not ended since as far as we know.  Lets a caller that tests the
  // carrier after every line of output skip most of the kernel calls; false
  // means only "ask carrier()".
  virtual bool alive_recently() { return false; }
  // The line is gone for good (end of input, broken pipe, closed socket),
  // whatever the modem lines say; no byte will ever move again.
  virtual bool broken() const { return false; }
  virtual bool cts() { return true; }
  // The line has modem control lines (a serial device): carrier detect, DTR
  // and a modem behind them to wait for.  A pseudo-terminal, standard I/O or
  // a socket has none; its carrier is its other side being there.
  virtual bool has_modem() const { return false; }
  virtual void set_dtr(bool high) = 0;
  virtual void set_rts(bool high) { (void)high; }

  // Throws away what is queued below us in either direction.
  virtual void discard_input() {}
  virtual void discard_output() {}

  // The descriptor the idle wait should watch for input, or -1.
  virtual int wait_fd() const { return -1; }
  // The descriptor that shows when a full line has room for output again, or -1.
  virtual int room_fd() const { return -1; }
  // Gives the line back as it was found (terminal settings, modem lines,
  // descriptor flags).  Called once; the destructor calls it if nobody did.
  virtual void close() = 0;
  // What the line is, for messages: "/dev/ttyS0", "stdio", "fd:5".
  virtual std::string name() const = 0;
  // The line is a network socket (an inherited one, or standard I/O that
  // inetd-style hosts make a socket).
  virtual bool is_socket() const { return false; }
  // The caller's screen size when the line has been told it (telnet's window
  // size); 0 when unknown.
  virtual int screen_rows() const { return 0; }
  virtual int screen_cols() const { return 0; }
  // Telnet is spoken on the line (so a reopen in "auto" knows it is again).
  virtual bool speaks_telnet() const { return false; }
};

// Opens the line named by `line_name`: "stdio", "fd:N", or a device path.  On
// failure returns nullptr and puts the reason in *error (when given).
std::unique_ptr<Line> open_line(std::string_view line_name, std::string* error = nullptr);

// The descriptor N of a line named "fd:N" (an inherited socket), else -1.
int inherited_line_fd(std::string_view line_name);
// True when standard error is the named line itself ("stdio" with standard
// error on the same file as standard input or output, or "fd:N" with it on N).
bool line_is_standard_error(std::string_view line_name);

// The Linux device that stands for the UART at an I/O base address
// (0x3F8 /dev/ttyS0, 0x2F8 /dev/ttyS1, 0x3E8 /dev/ttyS2, 0x2E8 /dev/ttyS3);
// empty for any other address.
std::string device_for_base(std::uint16_t base);

}  // namespace platform
