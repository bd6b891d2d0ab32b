// The caller's line for one call: made before the door starts, handed over in
// the door's process, relayed by pcbhost, and hung up when the caller goes.
#include "caller_line.h"

#include <fcntl.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace pcbhost {

namespace fs = std::filesystem;

namespace {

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
    // pcbhost keeps the slave open too, so the master never reports a hang-up
    // before the door has opened its end; the door's carrier is the master.
    if (!pty_.open({.bps = bps})) {
      err = std::string("no pseudo-terminal: ") + std::strerror(errno);
      return false;
    }
    relay_ = pty_.master();
    door_end_ = pty_.slave();
    comm_ = kind == LineKind::Stdio ? "stdio" : pty_.slave_path();
    return true;
  }
  fcntl(relay_, F_SETFL, fcntl(relay_, F_GETFL) | O_NONBLOCK);
  return true;
}

void CallerLine::adopt_socket(int fd) {
  kind_ = LineKind::Socket;
  door_end_ = fd;
  fcntl(fd, F_SETFD, FD_CLOEXEC);
  watch_ = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  comm_ = "fd:" + std::to_string(kDoorSocketFd);
}

std::string CallerLine::describe() const {
  switch (kind_) {
    case LineKind::Pty: return pty_.slave_path();
    case LineKind::Stdio: return pty_.slave_path() + " as standard input and output";
    case LineKind::Socket: return "a socket (fd " + std::to_string(kDoorSocketFd) + ")";
  }
  return "";
}

void CallerLine::in_child() const {
  if (kind_ == LineKind::Stdio) {
    // The door's controlling terminal, so the kernel sends it SIGHUP when the
    // caller hangs up.
    if (!platform::attach_terminal_in_child(pty_.slave_path().c_str(), false)) _exit(127);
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
    if (fs::read_symlink(e.path(), ec2).string() == pty_.slave_path()) return true;
  }
  return false;
}

int CallerLine::unread_by_door() const {
  int queued = 0;
  if (kind_ == LineKind::Socket) {
    // What pcbhost sent that the door has not taken, or, on an adopted
    // socket, what came in at the door's end that it has not read.
    int ok = relay_ >= 0 ? ioctl(relay_, SIOCOUTQ, &queued) : watch_ >= 0 ? ioctl(watch_, FIONREAD, &queued) : -1;
    if (ok != 0) return 0;
  } else if (door_end_ < 0 || ioctl(door_end_, TIOCINQ, &queued) != 0) {
    return 0;
  }
  return queued;
}

void CallerLine::hand_relay_over() {
  if (kind_ == LineKind::Socket) close_fd(relay_);
  else pty_.close_master();
  relay_ = -1;
}

void CallerLine::hang_up() {
  if (hung_up_) return;
  hung_up_ = true;
  if (kind_ == LineKind::Socket) {
    close_fd(relay_);
    close_fd(door_end_);
    close_fd(watch_);
  }
  pty_.close();
  relay_ = door_end_ = -1;
}

}  // namespace pcbhost
