// The telnet caller of `pcbhost call --telnet`: a listening socket on
// 127.0.0.1, inetutils telnet started on its own pseudo-terminal and
// connected to it, and its end when the call is over.
#include "telnet_caller.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pcbhost {

namespace {

constexpr int kConnectWaitMs = 10000;

// A socket listening on a free port of 127.0.0.1; -1 with err.
int listen_on_loopback(int& port, std::string& err) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 1) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    err = std::string("no listening socket on 127.0.0.1: ") + std::strerror(errno);
    if (fd >= 0) close(fd);
    return -1;
  }
  port = ntohs(addr.sin_port);
  return fd;
}

}  // namespace

int TelnetCaller::start(int rows, int cols, std::string& err) {
  int port = 0;
  int listener = listen_on_loopback(port, err);
  if (listener < 0) return -1;
  // The terminal starts raw, as the caller's line of a pty call does, so
  // telnet passes the door's bytes to the person unchanged; only telnet's own
  // lines ("Trying ...") get their CR, until binary output turns that off.
  if (!pty_.open({.rows = rows, .cols = cols})) {
    err = std::string("no pseudo-terminal: ") + std::strerror(errno);
    close(listener);
    return -1;
  }
  termios t{};
  if (tcgetattr(pty_.slave(), &t) == 0) {
    t.c_oflag |= OPOST | ONLCR;
    tcsetattr(pty_.slave(), TCSANOW, &t);
  }
  int exec_pipe[2];
  if (pipe2(exec_pipe, O_CLOEXEC) != 0) {
    err = std::string("pipe: ") + std::strerror(errno);
    close(listener);
    return -1;
  }
  const std::string port_arg = std::to_string(port);
  pid_t pid = fork();
  if (pid < 0) {
    err = std::string("fork: ") + std::strerror(errno);
    close(listener);
    close(exec_pipe[0]);
    close(exec_pipe[1]);
    return -1;
  }
  if (pid == 0) {
    setsid();
    for (int sig : {SIGPIPE, SIGINT, SIGHUP, SIGTERM, SIGCHLD, SIGWINCH}) signal(sig, SIG_DFL);
    int e = 0;
    if (platform::attach_terminal_in_child(pty_.slave_path().c_str(), true)) {
      // -E: no escape character (Ctrl-] is pcbhost's hang-up); -8: eight
      // bits both ways.
      execlp("telnet", "telnet", "-E", "-8", "127.0.0.1", port_arg.c_str(), static_cast<char*>(nullptr));
    }
    e = errno;
    ssize_t n = write(exec_pipe[1], &e, sizeof e);
    (void)n;
    _exit(127);
  }
  pid_ = pid;
  close(exec_pipe[1]);
  int exec_errno = 0;
  ssize_t got;
  while ((got = read(exec_pipe[0], &exec_errno, sizeof exec_errno)) < 0 && errno == EINTR) {
  }
  close(exec_pipe[0]);
  pollfd p{listener, POLLIN, 0};
  if (got == sizeof exec_errno) {
    err = std::string("cannot run telnet: ") + std::strerror(exec_errno) +
          " (it is in Debian's package inetutils-telnet)";
  } else if (poll(&p, 1, kConnectWaitMs) <= 0) {
    err = "the telnet client did not connect to 127.0.0.1 port " + port_arg;
  }
  int sock = err.empty() ? accept4(listener, nullptr, nullptr, SOCK_CLOEXEC) : -1;
  if (err.empty() && sock < 0) err = std::string("accept: ") + std::strerror(errno);
  close(listener);
  if (sock < 0) end();
  return sock;
}

int TelnetCaller::unread() const {
  int queued = 0;
  if (pty_.slave() < 0 || ioctl(pty_.slave(), TIOCINQ, &queued) != 0) return 0;
  return queued;
}

bool TelnetCaller::ended() {
  if (pid_ <= 0) return true;
  int st = 0;
  pid_t r = waitpid(pid_, &st, WNOHANG);
  if (r == 0) return false;
  pid_ = -1;
  return true;
}

void TelnetCaller::end() {
  hang_up();
  // SIGHUP from its terminal ends telnet at once; SIGKILL if it lingers.
  for (int i = 0; i < 40 && !ended(); ++i) poll(nullptr, 0, 25);
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    int st = 0;
    waitpid(pid_, &st, 0);
    pid_ = -1;
  }
}

}  // namespace pcbhost
