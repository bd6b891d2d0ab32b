// The caller's line of `pcbhost call`: the door started with its line handed
// over as the host chosen hands it, relayed to the person's terminal (code
// page 437 shown as UTF-8 there, Ctrl-] hangs up), or at the console, where
// pcbhost only waits for it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "call_parts.h"
#include "caller_line.h"
#include "person_terminal.h"
#include "telnet_caller.h"
#include "wwiv_relay.h"

namespace pcbhost {

bool write_all(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        pollfd pf{fd, POLLOUT, 0};
        poll(&pf, 1, 1000);
        continue;
      }
      return false;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

namespace {

constexpr unsigned char kHangupKey = 0x1D;  // Ctrl-]: the person hangs up

int g_signal_pipe[2] = {-1, -1};

void on_signal(int sig) {
  int saved = errno;
  unsigned char b = static_cast<unsigned char>(sig);
  ssize_t n = write(g_signal_pipe[1], &b, 1);
  (void)n;
  errno = saved;
}


// Waits up to ms for the child; true when it ended (status filled).
bool wait_child(pid_t pid, int& status, int ms) {
  for (int waited = 0;; waited += 100) {
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return true;
    if (r < 0 && errno != EINTR) return true;
    if (waited >= ms) return false;
    pollfd pf{g_signal_pipe[0], POLLIN, 0};
    poll(&pf, 1, 100);  // SIGCHLD wakes us early
    char drain[16];
    while (read(g_signal_pipe[0], drain, sizeof drain) > 0) {
    }
  }
}

// The door after the caller has hung up.  A killing host (seconds >= 0)
// sends SIGHUP at once, SIGTERM `seconds` later and SIGKILL as long again
// after that; a patient one gives the door a minute to log off, then ends it.
void end_after_hangup(pid_t pid, int& status, int seconds) {
  int first = 60 * 1000, then = 5000;
  if (seconds >= 0) {
    kill(pid, SIGHUP);
    first = then = seconds * 1000;
  }
  if (wait_child(pid, status, first)) return;
  std::fprintf(stderr, "[pcbhost: the door is still running: SIGTERM]\r\n");
  kill(pid, SIGTERM);
  if (wait_child(pid, status, then)) return;
  std::fprintf(stderr, "[pcbhost: the door is still running: SIGKILL]\r\n");
  kill(pid, SIGKILL);
  while (!wait_child(pid, status, 5000)) {
  }
}

void catch_signals(bool at_console) {
  struct sigaction sa{};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGCHLD, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGWINCH, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);
  // At the console Ctrl-C is the door's (it ignores it); pcbhost must not end
  // under a door that goes on running.
  if (at_console)
    signal(SIGINT, SIG_IGN);
  else
    sigaction(SIGINT, &sa, nullptr);
}

// Forks and runs the door with its line handed over; its pid, or -1 when it
// could not be run (said why).
pid_t start_door(const DoorRun& run, const CallOptions& o, bool at_console,
                 const std::string& console_out, CallerLine& line) {
  int exec_pipe[2];
  if (pipe2(exec_pipe, O_CLOEXEC) != 0) return -1;
  std::fflush(stdout);
  pid_t pid = fork();
  if (pid < 0) {
    std::fprintf(stderr, "pcbhost: fork: %s\n", std::strerror(errno));
    return -1;
  }
  if (pid == 0) {
    close(exec_pipe[0]);
    signal(SIGPIPE, SIG_DFL);
    signal(SIGINT, SIG_DFL);
    signal(SIGHUP, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    signal(SIGCHLD, SIG_DFL);
    signal(SIGWINCH, SIG_DFL);
    if (!at_console) {
      setsid();  // the door is not on the person's terminal
      int console_fd = -1;
      if (!o.console.empty()) {
        console_fd = open(o.console.c_str(), O_RDWR);
      } else {
        int in = open("/dev/null", O_RDONLY);
        if (in >= 0) dup2(in, 0);
        console_fd = open(console_out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      }
      if (console_fd >= 0) {
        if (!o.console.empty()) dup2(console_fd, 0);
        dup2(console_fd, 1);
        dup2(console_fd, 2);
      }
      line.in_child();
    }
    int e = 0;
    if (chdir(run.cwd.c_str()) != 0) {
      e = errno;
    } else {
      for (const auto& kv : run.env) putenv(const_cast<char*>(kv.c_str()));
      std::vector<char*> argv;
      argv.push_back(const_cast<char*>(run.program.c_str()));
      for (const auto& a : run.args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(run.program.c_str(), argv.data());
      e = errno;
    }
    ssize_t n = write(exec_pipe[1], &e, sizeof e);
    (void)n;
    _exit(127);
  }
  close(exec_pipe[1]);
  line.parent_after_fork();
  int exec_errno = 0;
  if (read(exec_pipe[0], &exec_errno, sizeof exec_errno) == sizeof exec_errno) {
    close(exec_pipe[0]);
    int st = 0;
    waitpid(pid, &st, 0);
    std::fprintf(stderr, "pcbhost: cannot run %s: %s\n", run.program.c_str(),
                 std::strerror(exec_errno));
    return -1;
  }
  close(exec_pipe[0]);
  return pid;
}

// The person's terminal's size; 25 by 80 when it has none.
winsize person_size() {
  winsize ws{};
  if (!isatty(0) || ioctl(0, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0)
    ws = winsize{25, 80, 0, 0};
  return ws;
}

// What the telnet client still shows once the door has ended (the last of
// the door's output, then its own "Connection closed"), until it has ended
// too, within a few seconds.
template <typename Show>
void drain_telnet(TelnetCaller& telnet, Show&& to_person) {
  char buf[4096];
  for (int waited = 0; waited < 5000; waited += 20) {
    bool gone = telnet.ended();
    ssize_t k;
    while ((k = read(telnet.relay(), buf, sizeof buf)) > 0) to_person(buf, static_cast<std::size_t>(k));
    if (gone) return;
    pollfd pf{telnet.relay(), POLLIN, 0};
    poll(&pf, 1, 20);
  }
}

// Relays the caller's end (the line, or the telnet client's terminal) and the
// person's terminal until the door has ended.
void bridge(pid_t pid, const CallOptions& o, CallerLine& line, TelnetCaller* telnet, int& status) {
  bool ended = false;
  bool interactive = isatty(0);
  // The door sends code page 437 unless it was told otherwise.
  const bool translate = interactive && isatty(1) && utf8_terminal() && o.charset == CallCharset::Cp437;
  auto relay = [&] { return telnet ? telnet->relay() : line.relay(); };
  std::string typed_pending;
  auto to_person = [&](const char* p, std::size_t n) {
    if (!translate) {
      write_all(1, p, n);
      return;
    }
    std::string t = cp437_to_utf8(std::string_view(p, n));
    write_all(1, t.data(), t.size());
  };
  TermiosGuard person;
  if (interactive) {
    person.make_raw(0);
    std::string on = !telnet ? line.describe()
                     : o.relay == Relay::Wwiv
                         ? "a telnet client relayed as WWIV's STDIO mode to " + line.describe()
                         : "a telnet client; the door's line is " + line.describe();
    std::fprintf(stderr, "[pcbhost: you are the caller on %s; Ctrl-] hangs up]\r\n", on.c_str());
  }
  std::string to_door;
  bool stdin_open = true;
  bool door_left_line = false;  // the door's end is closed: nothing more comes
  bool door_spoke = false;      // the door has sent something: it is up
  auto last_write = std::chrono::steady_clock::now();
  bool draining = false;  // input has ended; hang up once the door has read it all
  char buf[4096];
  std::chrono::steady_clock::time_point hung_up_at;
  auto hang_up = [&]() {
    if (line.hung_up()) return;
    line.hang_up();
    if (telnet) telnet->hang_up();
    hung_up_at = std::chrono::steady_clock::now();
  };
  while (!ended) {
    pollfd fds[3];
    int n = 0;
    int i_relay = -1, i_stdin = -1;
    fds[n++] = {g_signal_pipe[0], POLLIN, 0};
    if (relay() >= 0 && !door_left_line) {
      i_relay = n;
      fds[n++] = {relay(), static_cast<short>(POLLIN | (to_door.empty() ? 0 : POLLOUT)), 0};
    }
    if (stdin_open && !line.hung_up() && to_door.size() < 65536) {
      i_stdin = n;
      fds[n++] = {0, POLLIN, 0};
    }
    int r = poll(fds, static_cast<nfds_t>(n), draining || door_left_line ? 50 : -1);
    if (r < 0 && errno != EINTR) break;
    if (fds[0].revents & POLLIN) {
      unsigned char sigs[16];
      ssize_t k;
      while ((k = read(g_signal_pipe[0], sigs, sizeof sigs)) > 0) {
        for (ssize_t j = 0; j < k; ++j) {
          if (sigs[j] == SIGWINCH) {
            // The person's window changed: telnet tells the door (NAWS).
            winsize ws = person_size();
            if (telnet) telnet->set_size(ws.ws_row, ws.ws_col);
          } else if (sigs[j] != SIGCHLD) {
            hang_up();  // the person went away
          }
        }
      }
      pid_t w = waitpid(pid, &status, WNOHANG);
      if (w == pid) ended = true;
    }
    if (i_relay >= 0 && relay() >= 0) {
      short re = fds[i_relay].revents;
      if (re & POLLIN) {
        ssize_t k = read(relay(), buf, sizeof buf);
        if (k > 0) {
          to_person(buf, static_cast<std::size_t>(k));
          door_spoke = true;
        } else if (k == 0) {
          door_left_line = true;  // a socket the door has closed
        }
      }
      if ((re & POLLOUT) && !to_door.empty()) {
        ssize_t k = write(relay(), to_door.data(), to_door.size());
        if (k > 0) {
          to_door.erase(0, static_cast<std::size_t>(k));
          last_write = std::chrono::steady_clock::now();
        }
      }
      if ((re & (POLLHUP | POLLERR)) && !(re & POLLIN)) door_left_line = true;
    }
    if (i_stdin >= 0 && (fds[i_stdin].revents & (POLLIN | POLLHUP | POLLERR))) {
      ssize_t k = read(0, buf, sizeof buf);
      if (k <= 0) {
        if (k == 0 || errno != EINTR) stdin_open = false;
      } else {
        std::string_view in(buf, static_cast<std::size_t>(k));
        std::size_t cut = interactive ? in.find(static_cast<char>(kHangupKey)) : in.npos;
        std::string_view typed = in.substr(0, cut);
        to_door.append(translate ? utf8_to_cp437(typed_pending, typed) : std::string(typed));
        if (cut != in.npos) {
          std::fprintf(stderr, "\r\n[pcbhost: hanging up]\r\n");
          hang_up();
        }
      }
    }
    if (!stdin_open && o.hangup_at_eof && !line.hung_up()) {
      // Hung up only once the door is up (it has said something, and holds
      // its line) and has taken every byte typed; a pseudo-terminal passes
      // bytes on a moment after they are written, hence the grace.
      bool settled = std::chrono::steady_clock::now() - last_write > std::chrono::milliseconds(100);
      draining = !door_spoke || !to_door.empty() || !settled || line.unread_by_door() > 0 ||
                 (telnet && telnet->unread() > 0) || !line.door_holds_line(pid);
      if (!draining) hang_up();
    }
    if (line.hung_up() && !ended) {
      end_after_hangup(pid, status, o.hangup_kill);
      ended = true;
      double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - hung_up_at).count();
      std::fprintf(stderr, "[pcbhost: the door ended %.3f s after the hang-up]\r\n", s);
    }
  }
  // What the door wrote just before it ended.
  if (telnet && telnet->relay() >= 0) {
    line.hang_up();  // pcbhost's copy of the connection goes too: telnet sees its end
    drain_telnet(*telnet, to_person);
  }
  while (!telnet && line.relay() >= 0 && !door_left_line) {
    pollfd pf{line.relay(), POLLIN, 0};
    if (poll(&pf, 1, 100) <= 0 || !(pf.revents & POLLIN)) break;
    ssize_t k = read(line.relay(), buf, sizeof buf);
    if (k <= 0) break;
    to_person(buf, static_cast<std::size_t>(k));
  }
  person.restore();
  line.hang_up();
}

}  // namespace

int run_door(const std::string& dir, const std::string& sysdir, const CallOptions& o,
             bool at_console, const std::string& console_out, int& status) {
  if (pipe2(g_signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return 127;
  catch_signals(at_console);
  CallerLine line;
  TelnetCaller telnet;
  std::string err;
  const bool telnet_caller = o.telnet || o.relay != Relay::None;
  int sock = -1;
  if (telnet_caller) {
    winsize ws = person_size();
    sock = telnet.start(ws.ws_row, ws.ws_col, err);
    if (sock < 0) {
      std::fprintf(stderr, "pcbhost: %s\n", err.c_str());
      return 127;
    }
  }
  if (o.telnet) {
    line.adopt_socket(sock);
  } else if (!at_console && !line.open(o.line, std::atoi(o.speed.c_str()), err)) {
    std::fprintf(stderr, "pcbhost: %s\n", err.c_str());
    if (sock >= 0) close(sock);
    return 127;
  }
  pid_t relay_pid = -1;
  if (o.relay != Relay::None) {
    relay_pid = start_wwiv_relay(sock, line.relay());
    close(sock);
    if (relay_pid < 0) {
      std::fprintf(stderr, "pcbhost: fork: %s\n", std::strerror(errno));
      return 127;
    }
    line.hand_relay_over();
  }
  DoorRun run = door_run(dir, sysdir, o, at_console ? std::string() : line.comm());
  if (access(run.program.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "pcbhost: cannot run the door %s: %s\n", run.program.c_str(),
                 std::strerror(errno));
    return 127;
  }
  pid_t pid = start_door(run, o, at_console, console_out, line);
  if (pid < 0) return 127;
  if (at_console) {
    while (!wait_child(pid, status, 3600 * 1000)) {
    }
  } else {
    bridge(pid, o, line, telnet_caller ? &telnet : nullptr, status);
  }
  if (relay_pid > 0) {
    // The relay ends with the line; one that lingers is ended.
    int st = 0;
    if (!wait_child(relay_pid, st, 5000)) {
      kill(relay_pid, SIGKILL);
      waitpid(relay_pid, &st, 0);
    }
  }
  return 0;
}

}  // namespace pcbhost
