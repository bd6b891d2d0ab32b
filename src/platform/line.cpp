// The caller's line on Linux: devices, standard input/output and inherited
// sockets behind platform::Line, each given back exactly as found on close.
#include "platform/line.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "platform/clock.h"
#include "platform/signals.h"

namespace platform {

namespace {

// Raw bytes both ways, leaving speed and character format (CSIZE, parity,
// stop bits, CLOCAL, HUPCL: all of c_cflag) as the host set them.  Bytes
// with a line error and breaks are dropped, as the UART driver did.
void make_raw(struct termios& t) {
  t.c_iflag &= ~static_cast<tcflag_t>(BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                      IXON | IXOFF | IXANY | IUCLC | IMAXBEL);
  t.c_iflag |= IGNBRK | IGNPAR;
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN);
  // VMIN 1 so that a non-blocking read tells "nothing yet" (EAGAIN) from a
  // hang-up (0).
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
}

// One descriptor's settings as found, put back on close.
struct SavedFd {
  int fd = -1;
  bool have_flags = false;
  int flags = 0;
  bool have_termios = false;
  struct termios tio;

  bool take(int f, bool raw_tty) {
    fd = f;
    flags = fcntl(f, F_GETFL);
    if (flags < 0) return false;
    have_flags = true;
    if (fcntl(f, F_SETFL, flags | O_NONBLOCK) < 0) return false;
    if (raw_tty && isatty(f) && tcgetattr(f, &tio) == 0) {
      have_termios = true;
      struct termios raw = tio;
      make_raw(raw);
      tcsetattr(f, TCSANOW, &raw);
    }
    return true;
  }
  void give_back() {
    if (fd < 0) return;
    // TCSANOW: waiting for output to drain could block on a line held by
    // flow control; the driver has drained what it could already.
    if (have_termios) tcsetattr(fd, TCSANOW, &tio);
    if (have_flags) fcntl(fd, F_SETFL, flags);
    fd = -1;
  }
};

enum class Kind { Device, Stdio, Socket };

// How long a sign of life from the line (a read that found it open, a write
// it took, a full carrier test) counts as alive_recently(), and how long the
// modem lines read by one ioctl stay good for cts().  Far below any wait's
// slice, so a wait still sees a hang-up at its next turn, while a display
// sending line after line asks the kernel only now and then.
constexpr std::int64_t kCarrierFreshNs = 10'000'000;
constexpr std::int64_t kModemFreshNs = 5'000'000;

// Monotonic time for those two caches only: they save system calls and
// decide nothing the door could be tested on, so they do not use the door's
// clock.
std::int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

class FdLine : public Line {
 public:
  FdLine(Kind kind, int in_fd, int out_fd, std::string name)
      : kind_(kind), in_(in_fd), out_(out_fd), name_(std::move(name)) {
    struct stat st;
    is_socket_ = fstat(out_, &st) == 0 && S_ISSOCK(st.st_mode);
    // What the descriptors are cannot change while we hold them.
    in_tty_ = isatty(in_) != 0;
    out_tty_ = isatty(out_) != 0;
  }
  ~FdLine() override { FdLine::close(); }

  bool start() {
    if (!saved_in_.take(in_, true)) return false;
    if (out_ != in_) {
      // A second terminal only when it is a different device from input.
      bool other_tty = false;
      struct stat a, b;
      if (out_tty_) {
        other_tty = !(in_tty_ && fstat(in_, &a) == 0 && fstat(out_, &b) == 0 &&
                      a.st_rdev == b.st_rdev);
      }
      if (!saved_out_.take(out_, other_tty)) return false;
      one_terminal_ = out_tty_ && !other_tty;
    }
    if (kind_ == Kind::Device) {
      int bits = 0;
      if (ioctl(in_, TIOCMGET, &bits) == 0) {
        modem_lines_ = true;
        saved_bits_ = bits;
      }
    }
    // A write a terminal takes shows its other side is there (a pseudo-
    // terminal whose master has gone fails with EIO); a socket takes a write
    // even after its peer has gone, and a second pipe says nothing of input.
    write_shows_carrier_ = !modem_lines_ && (kind_ == Kind::Device || one_terminal_);
    // Likewise a read that finds nothing yet (instead of end of input), as
    // long as input and output are one thing.
    read_shows_carrier_ = !modem_lines_ && (out_ == in_ || one_terminal_);
    return true;
  }

  int read(std::uint8_t* buf, int n) override {
    if (closed_ || n <= 0) return 0;
    if (!pending_.empty()) {
      int k = static_cast<int>(std::min<std::size_t>(pending_.size(), static_cast<std::size_t>(n)));
      std::memcpy(buf, pending_.data(), static_cast<std::size_t>(k));
      pending_.erase(0, static_cast<std::size_t>(k));
      return k;
    }
    if (lost_) return 0;
    // A wait that has just ended found nothing to read: it asked already.
    if (source_quiet_after_wait(in_)) return 0;
    return read_fd(buf, n);
  }

  int read_fd(std::uint8_t* buf, int n) {
    ssize_t r = ::read(in_, buf, static_cast<size_t>(n));
    if (r > 0) {
      // Less than asked for was all there was.
      note_source_drained(in_, r < n);
      return static_cast<int>(r);
    }
    if (r == 0) {
      lost_ = true;  // end of input / hang-up
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      note_source_drained(in_, true);
      if (read_shows_carrier_) alive_at_ = now_ns();
    } else if (errno != EINTR) {
      lost_ = true;  // EIO from a pty whose other side closed, ECONNRESET...
    }
    return 0;
  }

  int write(const std::uint8_t* buf, int n) override {
    if (closed_ || lost_ || n <= 0) return 0;
    ssize_t r = is_socket_ ? ::send(out_, buf, static_cast<size_t>(n), MSG_NOSIGNAL)
                           : ::write(out_, buf, static_cast<size_t>(n));
    if (r > 0) {
      if (write_shows_carrier_) alive_at_ = now_ns();
      return static_cast<int>(r);
    }
    if (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) lost_ = true;
    return 0;
  }

  bool broken() const override { return closed_ || (lost_ && pending_.empty()); }

  // Only a terminal's queue is worth watching: it drains at the line speed
  // and flow control can hold it.  A socket's or pipe's buffer is the peer's.
  int kernel_slack() const override { return modem_lines_ ? 2048 : 16384; }

  int output_queued() override {
    if (closed_ || !out_tty_) return -1;
    int n = 0;
    if (ioctl(out_, TIOCOUTQ, &n) == 0) return n;
    return -1;
  }

  bool carrier() override {
    if (closed_) return false;
    if (lost_) return !pending_.empty();
    if (hangup_seen()) return false;
    if (modem_lines_) {
      int bits = read_modem_bits();
      if (bits >= 0) return (bits & TIOCM_CAR) != 0;
    }
    // Without modem lines the carrier is the other side still being there.
    // Input still waiting keeps it until it has been read.
    struct pollfd p[2];
    int np = 0;
    p[np++] = pollfd{in_, static_cast<short>(POLLIN | (is_socket_ ? POLLRDHUP : 0)), 0};
    if (out_ != in_) p[np++] = pollfd{out_, 0, 0};
    if (poll(p, static_cast<nfds_t>(np), 0) > 0) {
      short in_ev = p[0].revents;
      if (in_ev & POLLNVAL) return false;
      if (np == 2 && (p[1].revents & (POLLHUP | POLLERR | POLLNVAL))) return false;
      if ((in_ev & (POLLHUP | POLLERR | POLLRDHUP)) && pending_.empty()) {
        // A hung-up terminal also reports input; only a read tells whether
        // bytes are still there.  They are kept for the next read().
        std::uint8_t buf[4096];
        int k = read_fd(buf, static_cast<int>(sizeof buf));
        if (k <= 0) return !lost_;
        pending_.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(k));
      }
    }
    if (!lost_) alive_at_ = now_ns();
    return !lost_ || !pending_.empty();
  }

  bool alive_recently() override {
    if (closed_ || lost_ || hangup_seen()) return false;
    std::int64_t now = now_ns();
    if (modem_lines_) return bits_at_ != kNever && now - bits_at_ < kModemFreshNs && (bits_ & TIOCM_CAR);
    // A wait that watched the line and has just ended with nothing on it
    // would have shown its end (a hang-up, an end of input); that says as
    // much as a read would, where a read says it.
    if (read_shows_carrier_ && source_quiet_after_wait(in_)) return true;
    return now - alive_at_ < kCarrierFreshNs;
  }

  bool has_modem() const override { return modem_lines_; }

  bool cts() override {
    if (!modem_lines_ || closed_) return true;
    int bits = modem_bits();
    return bits < 0 || (bits & TIOCM_CTS) != 0;
  }

  void set_dtr(bool high) override {
    if (closed_) return;
    if (modem_lines_) {
      set_bit(TIOCM_DTR, high);
    } else if (kind_ == Kind::Socket && !high) {
      // No DTR on a socket: hanging up is shutting the connection down.
      shutdown(in_, SHUT_RDWR);
      lost_ = true;
    }
  }
  void set_rts(bool high) override {
    if (!closed_ && modem_lines_) set_bit(TIOCM_RTS, high);
  }

  void discard_input() override {
    if (!closed_ && in_tty_) tcflush(in_, TCIFLUSH);
  }
  void discard_output() override {
    if (!closed_ && out_tty_) tcflush(out_, TCOFLUSH);
  }

  int wait_fd() const override { return closed_ ? -1 : in_; }
  int room_fd() const override { return closed_ ? -1 : out_; }

  void close() override {
    if (closed_) return;
    closed_ = true;
    if (modem_lines_) {
      set_bit(TIOCM_DTR, (saved_bits_ & TIOCM_DTR) != 0);
      set_bit(TIOCM_RTS, (saved_bits_ & TIOCM_RTS) != 0);
    }
    saved_out_.give_back();
    saved_in_.give_back();
    // Only a device we opened ourselves is ours to close; stdio and an
    // inherited socket stay open for a later com_open.
    if (kind_ == Kind::Device) ::close(in_);
  }

  std::string name() const override { return name_; }
  bool is_socket() const override { return is_socket_; }

 private:
  void set_bit(int bit, bool on) {
    ioctl(in_, on ? TIOCMBIS : TIOCMBIC, &bit);
    bits_at_ = kNever;  // read them again
  }

  // The modem lines, read again once they are older than kModemFreshNs;
  // -1 when the ioctl fails.
  int modem_bits() {
    if (bits_at_ != kNever && now_ns() - bits_at_ < kModemFreshNs) return bits_;
    return read_modem_bits();
  }
  int read_modem_bits() {
    std::int64_t now = now_ns();
    int bits = 0;
    if (ioctl(in_, TIOCMGET, &bits) != 0) {
      bits_at_ = kNever;
      return -1;
    }
    bits_ = bits;
    bits_at_ = now;
    return bits;
  }

  static constexpr std::int64_t kNever = INT64_MIN / 2;

  Kind kind_;
  int in_, out_;
  std::string name_;
  bool is_socket_ = false;
  bool modem_lines_ = false;
  bool in_tty_ = false, out_tty_ = false;
  bool one_terminal_ = false;        // input and output are the same terminal
  bool write_shows_carrier_ = false;
  bool read_shows_carrier_ = false;
  std::int64_t alive_at_ = kNever;   // the last sign that the other side is there
  int bits_ = 0;
  std::int64_t bits_at_ = kNever;
  int saved_bits_ = 0;
  bool lost_ = false;
  bool closed_ = false;
  std::string pending_;  // read while testing the carrier, not yet handed out
  SavedFd saved_in_, saved_out_;
};

void set_error(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

}  // namespace

std::string device_for_base(std::uint16_t base) {
  switch (base) {
    case 0x3F8: return "/dev/ttyS0";
    case 0x2F8: return "/dev/ttyS1";
    case 0x3E8: return "/dev/ttyS2";
    case 0x2E8: return "/dev/ttyS3";
    default: return "";
  }
}

namespace {
// The two descriptors are the same file (one terminal, pipe or socket).
bool same_file(int fd_a, int fd_b) {
  struct stat a {}, b {};
  if (fstat(fd_a, &a) != 0 || fstat(fd_b, &b) != 0) return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}
}  // namespace

int inherited_line_fd(std::string_view line_name) {
  if (line_name.substr(0, 3) != "fd:") return -1;
  std::string_view digits = line_name.substr(3);
  if (digits.empty() || digits.size() > 6 || digits.find_first_not_of("0123456789") != std::string_view::npos)
    return -1;
  return std::atoi(std::string(digits).c_str());
}

bool line_is_standard_error(std::string_view line_name) {
  if (line_name == "stdio") return same_file(2, 0) || same_file(2, 1);
  int fd = inherited_line_fd(line_name);
  return fd >= 0 && same_file(2, fd);
}

std::unique_ptr<Line> open_line(std::string_view line_name, std::string* error) {
  install_hangup_signals();
  std::unique_ptr<FdLine> line;
  if (line_name == "stdio") {
    line = std::make_unique<FdLine>(Kind::Stdio, 0, 1, "stdio");
  } else if (line_name.substr(0, 3) == "fd:") {
    int fd = inherited_line_fd(line_name);
    if (fd < 0) {
      set_error(error, "bad descriptor in " + std::string(line_name));
      return nullptr;
    }
    if (fcntl(fd, F_GETFD) < 0) {
      set_error(error, std::string(line_name) + ": " + std::strerror(errno));
      return nullptr;
    }
    line = std::make_unique<FdLine>(Kind::Socket, fd, fd, std::string(line_name));
  } else {
    if (line_name.empty()) {
      set_error(error, "no line named");
      return nullptr;
    }
    std::string path(line_name);
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      set_error(error, path + ": " + std::strerror(errno));
      return nullptr;
    }
    line = std::make_unique<FdLine>(Kind::Device, fd, fd, path);
  }
  if (!line->start()) {
    set_error(error, std::string(line_name) + ": " + std::strerror(errno));
    return nullptr;  // the destructor gives back what was taken
  }
  return line;
}

}  // namespace platform
