// The caller's line for one call: made before the door starts, handed over in
// the door's process, relayed by pcbhost, and hung up when the caller goes.
#include "caller_line.h"

#include <fcntl.h>
#include <linux/sockios.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace pcbhost {

namespace fs = std::filesystem;

namespace {

speed_t speed_constant(int bps) {
  struct { int bps; speed_t c; } table[] = {
      {300, B300}, {1200, B1200}, {2400, B2400}, {4800, B4800}, {9600, B9600},
      {19200, B19200}, {38400, B38400}, {57600, B57600}};
  for (auto& e : table)
    if (e.bps == bps) return e.c;
  return B38400;
}

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

bool parse_line_kind(std::string_view name, LineKind& kind) {
  if (name == "pty") kind = LineKind::Pty;
  else if (name == "stdio") kind = LineKind::Stdio;
  else if (name == "socket") kind = LineKind::Socket;
  else return false;
  return true;
}

CallerLine::~CallerLine() { hang_up(); }

bool CallerLine::open(LineKind kind, int bps, std::string& err) {
  kind_ = kind;
  if (kind == LineKind::Socket) {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
      err = std::string("no socket pair: ") + std::strerror(errno);
      return false;
    }
    relay_ = sv[0];
    door_end_ = sv[1];
    comm_ = "fd:" + std::to_string(kDoorSocketFd);
  } else {
    relay_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (relay_ < 0 || grantpt(relay_) != 0 || unlockpt(relay_) != 0 || !ptsname(relay_)) {
      err = std::string("no pseudo-terminal: ") + std::strerror(errno);
      close_fd(relay_);
      return false;
    }
    slave_name_ = ptsname(relay_);
    // pcbhost keeps the slave open too, so the master never reports a hang-up
    // before the door has opened its end; the door's carrier is the master.
    door_end_ = ::open(slave_name_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios t{};
    if (door_end_ >= 0 && tcgetattr(door_end_, &t) == 0) {
      cfmakeraw(&t);
      cfsetispeed(&t, speed_constant(bps));
      cfsetospeed(&t, speed_constant(bps));
      tcsetattr(door_end_, TCSANOW, &t);
    }
    comm_ = kind == LineKind::Stdio ? "stdio" : slave_name_;
  }
  fcntl(relay_, F_SETFL, fcntl(relay_, F_GETFL) | O_NONBLOCK);
  return true;
}

void CallerLine::adopt_socket(int fd) {
  kind_ = LineKind::Socket;
  door_end_ = fd;
  fcntl(fd, F_SETFD, FD_CLOEXEC);
  comm_ = "fd:" + std::to_string(kDoorSocketFd);
}

std::string CallerLine::describe() const {
  switch (kind_) {
    case LineKind::Pty: return slave_name_;
    case LineKind::Stdio: return slave_name_ + " as standard input and output";
    case LineKind::Socket: return "a socket (fd " + std::to_string(kDoorSocketFd) + ")";
  }
  return "";
}

void CallerLine::in_child() const {
  if (kind_ == LineKind::Stdio) {
    // Opened without O_NOCTTY by a session leader: the door's controlling
    // terminal, so the kernel sends it SIGHUP when the caller hangs up.
    int fd = ::open(slave_name_.c_str(), O_RDWR);
    if (fd < 0) _exit(127);
    ioctl(fd, TIOCSCTTY, 0);
    dup2(fd, 0);
    dup2(fd, 1);
    if (fd > 2) ::close(fd);
  } else if (kind_ == LineKind::Socket) {
    if (door_end_ == kDoorSocketFd) fcntl(door_end_, F_SETFD, 0);
    else dup2(door_end_, kDoorSocketFd);  // the copy is not closed on exec
  }
}

void CallerLine::parent_after_fork() {
  if (kind_ == LineKind::Socket) close_fd(door_end_);
}

bool CallerLine::door_holds_line(pid_t door) const {
  if (kind_ != LineKind::Pty) return true;  // handed over before exec
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(door) + "/fd", ec)) {
    std::error_code ec2;
    if (fs::read_symlink(e.path(), ec2).string() == slave_name_) return true;
  }
  return false;
}

int CallerLine::unread_by_door() const {
  int queued = 0;
  if (kind_ == LineKind::Socket) {
    if (relay_ < 0 || ioctl(relay_, SIOCOUTQ, &queued) != 0) return 0;
  } else if (door_end_ < 0 || ioctl(door_end_, TIOCINQ, &queued) != 0) {
    return 0;
  }
  return queued;
}

void CallerLine::hang_up() {
  if (hung_up_) return;
  hung_up_ = true;
  close_fd(relay_);
  close_fd(door_end_);
}

}  // namespace pcbhost
