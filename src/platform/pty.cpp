// Pseudo-terminal pairs opened through posix_openpt.
#include "platform/pty.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {

speed_t speed_constant(int bps) {
  struct { int bps; speed_t c; } table[] = {
      {300, B300}, {1200, B1200}, {2400, B2400}, {4800, B4800}, {9600, B9600},
      {19200, B19200}, {38400, B38400}, {57600, B57600}};
  for (auto& e : table)
    if (e.bps == bps) return e.c;
  // A rate missing from the table, such as 14400, gets this one instead of an error.
  return B38400;
}

}  // namespace

bool Pty::open(const PtyOptions& o) {
  close();
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0) return false;
  char name[128];
  if (grantpt(master_) != 0 || unlockpt(master_) != 0 || ptsname_r(master_, name, sizeof name) != 0) {
    // close() may overwrite errno, and the caller is promised the reason for the failure.
    const int e = errno;
    close();
    errno = e;
    return false;
  }
  slave_path_ = name;
  // Mode and speed are set through a slave descriptor, so one is opened even when it is not to be
  // held; it is dropped again below.
  if (o.hold_slave || o.raw || o.bps > 0) {
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios t{};
    if (slave_ >= 0 && (o.raw || o.bps > 0) && tcgetattr(slave_, &t) == 0) {
      if (o.raw) cfmakeraw(&t);
      if (o.bps > 0) {
        cfsetispeed(&t, speed_constant(o.bps));
        cfsetospeed(&t, speed_constant(o.bps));
      }
      tcsetattr(slave_, TCSANOW, &t);
    }
  }
  if (o.rows > 0 && o.cols > 0) set_size(o.rows, o.cols);
  if (!o.hold_slave) close_slave();
  if (o.nonblocking) fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  return true;
}

void Pty::close() {
  close_master();
  close_slave();
}

void Pty::close_master() {
  if (master_ >= 0) ::close(master_);
  // The -1 lets open(), close() and the destructor repeat this without closing a number since
  // reused elsewhere.
  master_ = -1;
}

void Pty::close_slave() {
  if (slave_ >= 0) ::close(slave_);
  slave_ = -1;
}

bool Pty::set_size(int rows, int cols) {
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(cols);
  // Both ends share one window size, so the master serves once the slave is closed; with neither
  // open the call fails.
  return ioctl(slave_ >= 0 ? slave_ : master_, TIOCSWINSZ, &ws) == 0;
}

bool attach_terminal_in_child(const char* path, bool also_stderr) {
  // Opened without O_NOCTTY by a session leader: its controlling terminal.
  int fd = ::open(path, O_RDWR);
  if (fd < 0) return false;
  ioctl(fd, TIOCSCTTY, 0);
  dup2(fd, 0);
  dup2(fd, 1);
  if (also_stderr) dup2(fd, 2);
  // A descriptor of 0, 1 or 2 is itself a standard stream here and must stay open; a higher one is
  // only a spare copy.
  if (fd > 2) ::close(fd);
  return true;
}

}  // namespace platform
