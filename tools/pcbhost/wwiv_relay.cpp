// The WWIV-style relay of `pcbhost call --relay wwiv`.
#include "wwiv_relay.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "call_parts.h"

namespace pcbhost {

namespace {

// Forks a child that copies bytes both ways in one poll loop until either side ends or fails.
// Caller input passes through a single WwivInput that lives as long as the loop; door output needs
// no state between reads.
constexpr unsigned char kIac = 0xFF;

void relay(int sock, int master) {
  const char offers[] = {'\xFF', '\xFB', '\x01', '\xFF', '\xFB', '\x03'};  // WILL ECHO, WILL SGA
  if (!write_all(sock, offers, sizeof offers)) return;
  WwivInput input;
  char buf[4096];
  for (;;) {
    pollfd fds[2] = {{sock, POLLIN, 0}, {master, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Hang-up and error count as readable so that read() reports the end; otherwise poll would
    // return at once forever.
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      ssize_t k = read(sock, buf, sizeof buf);
      if (k <= 0 && !(k < 0 && (errno == EINTR || errno == EAGAIN))) return;  // the caller is gone
      if (k > 0) {
        for (char c : input.take(std::string_view(buf, static_cast<std::size_t>(k))))
          if (!write_all(master, &c, 1)) return;
      }
    }
    if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
      ssize_t k = read(master, buf, sizeof buf);
      if (k <= 0 && !(k < 0 && (errno == EINTR || errno == EAGAIN))) return;  // the door has ended
      std::string out;
      // After an interrupted read k is -1, so nothing is copied and out stays empty.
      for (ssize_t i = 0; i < k; ++i) {
        out.push_back(buf[i]);
        if (static_cast<unsigned char>(buf[i]) == kIac) out.push_back(buf[i]);
      }
      if (!write_all(sock, out.data(), out.size())) return;
    }
  }
}

}  // namespace

std::string WwivInput::take(std::string_view from_caller) {
  std::string out;
  for (char c : from_caller) {
    if (skip_ > 0) {
      --skip_;
    } else if (static_cast<unsigned char>(c) == kIac) {
      // If a read ends after FF FD, skip_ is still 1 and the next read's first byte is dropped.
      skip_ = 2;
    } else if (c == '\n') {
      out += "\r\n";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

pid_t start_wwiv_relay(int caller_socket, int door_master) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  for (int sig : {SIGINT, SIGHUP, SIGTERM, SIGCHLD, SIGWINCH}) signal(sig, SIG_DFL);
  // A write to a closed side then fails with an error, which ends relay().
  signal(SIGPIPE, SIG_IGN);
  // Only its two ends stay open here, so each side sees the other's end.
  int sock = fcntl(caller_socket, F_DUPFD, 1000);
  // Copies numbered from 1000 up survive the closing of 3 to 999.
  int master = fcntl(door_master, F_DUPFD, 1000);
  if (sock < 0 || master < 0) _exit(1);
  close_range(3, 999, 0);
  int high = sock > master ? sock : master;
  close_range(static_cast<unsigned>(high) + 1, ~0U, 0);
  // With ends 1000 and 1003, this closes 1001 and 1002.
  for (int fd = 1000; fd < high; ++fd)
    if (fd != sock && fd != master) close(fd);
  relay(sock, master);
  _exit(0);
}

}  // namespace pcbhost
