// Pseudo-terminal driver for end-to-end tests (POSIX is allowed here).
#include "testlib/pty_driver.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

extern char** environ;

namespace testlib {

namespace {

long long now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

PtyChannel::PtyChannel() = default;
PtyChannel::~PtyChannel() { close(); }

bool PtyChannel::open() {
  // Raw on the slave, so the program sees bytes as sent and we see its bytes
  // unchanged; the held slave descriptor keeps the master from reading EIO
  // before the program has opened its side.
  if (!pty_.open()) return false;
  master_ = pty_.master();
  slave_path_ = pty_.slave_path();
  out_.clear();
  mark_ = 0;
  peer_closed_ = false;
  return true;
}

void PtyChannel::close() {
  pty_.close();
  master_ = -1;
}

void PtyChannel::send(std::string_view bytes) {
  std::size_t done = 0;
  long long give_up = now_ms() + 5000;
  while (done < bytes.size() && master_ >= 0 && now_ms() < give_up) {
    ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      pump(10);  // let the other side drain
    } else {
      break;
    }
  }
}

bool PtyChannel::pump(int ms) {
  if (master_ < 0 || peer_closed_) return false;
  pollfd p{master_, POLLIN, 0};
  int r = ::poll(&p, 1, ms);
  if (r <= 0) return true;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(master_, buf, sizeof buf);
    if (n > 0) { out_.append(buf, static_cast<std::size_t>(n)); continue; }
    if (n < 0 && errno == EAGAIN) return true;
    if (n < 0 && errno == EINTR) continue;
    // EIO: every slave descriptor is closed.
    peer_closed_ = true;
    return false;
  }
}

bool PtyChannel::expect(std::string_view text, int timeout_ms) {
  long long end = now_ms() + timeout_ms;
  for (;;) {
    std::size_t at = out_.find(text, mark_);
    if (at != std::string::npos) {
      mark_ = at + text.size();
      return true;
    }
    long long left = end - now_ms();
    if (left <= 0) return false;
    if (!pump(static_cast<int>(left < 50 ? left : 50)) && out_.find(text, mark_) == std::string::npos)
      return false;
  }
}

bool PtyChannel::wait_until(const std::function<bool(const std::string&)>& done, int timeout_ms) {
  long long end = now_ms() + timeout_ms;
  for (;;) {
    if (done(out_)) return true;
    long long left = end - now_ms();
    if (left <= 0) return false;
    if (!pump(static_cast<int>(left < 50 ? left : 50))) return done(out_);
  }
}

bool PtyProcess::running() {
  if (pid_ <= 0 || exited_) return false;
  int st = 0;
  if (::waitpid(pid_, &st, WNOHANG) != pid_) return true;
  reaped(st);
  return false;
}

void PtyProcess::reaped(int wait_status) {
  exited_ = true;
  status_ = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
  pump(0);
}

PtyProcess::~PtyProcess() {
  if (running()) {
    ::kill(pid_, SIGKILL);
    int st;
    ::waitpid(pid_, &st, 0);
  }
}

bool PtyProcess::start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                       const std::string& cwd, int rows, int cols) {
  if (argv.empty() || !open()) return false;
  pty_.set_size(rows, cols);

  // Build the environment in the parent: only async-signal-safe calls after fork.
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e; ++e) {
    std::string s = *e;
    auto eq = s.find('=');
    if (eq != std::string::npos) vars[s.substr(0, eq)] = s.substr(eq + 1);
  }
  for (const auto& e : env) {
    if (!e.empty() && e[0] == '-') { vars.erase(e.substr(1)); continue; }
    auto eq = e.find('=');
    if (eq != std::string::npos) vars[e.substr(0, eq)] = e.substr(eq + 1);
  }
  std::vector<std::string> env_strings;
  for (auto& [k, v] : vars) env_strings.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = argv;
  std::vector<char*> av;
  for (auto& s : args) av.push_back(s.data());
  av.push_back(nullptr);
  std::string slave = slave_path_;

  // Until the child holds the slave, a read of the master would see EIO (no
  // slave open) and take the program for gone.  Hold a slave descriptor here
  // until the child has its own: the pipe's write end closes when the child
  // has closed its other descriptors, just before exec.
  int hold = ::open(slave.c_str(), O_RDWR | O_NOCTTY);
  int ready[2] = {-1, -1};
  if (::pipe(ready) != 0) ready[0] = ready[1] = -1;

  pid_t pid = fork();
  if (pid < 0) {
    if (hold >= 0) ::close(hold);
    if (ready[0] >= 0) { ::close(ready[0]); ::close(ready[1]); }
    return false;
  }
  if (pid == 0) {
    setsid();
    if (!platform::attach_terminal_in_child(slave.c_str(), true)) _exit(126);
    // Close every other descriptor the test had open (its own ptys).
    for (int fd = 3; fd < 1024; ++fd) ::close(fd);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    execve(av[0], av.data(), envp.data());
    _exit(127);
  }
  pid_ = pid;
  exited_ = false;
  if (ready[1] >= 0) {
    ::close(ready[1]);
    char c;
    while (::read(ready[0], &c, 1) < 0 && errno == EINTR) {
    }
    ::close(ready[0]);
  }
  if (hold >= 0) ::close(hold);
  return true;
}

int PtyProcess::wait_exit(int timeout_ms) {
  if (pid_ <= 0) return -1;
  if (exited_) return status_;
  long long end = now_ms() + timeout_ms;
  for (;;) {
    int st = 0;
    pid_t r = ::waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
      reaped(st);
      return status_;
    }
    if (now_ms() >= end) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &st, 0);
      exited_ = true;
      status_ = -1;
      return -1;
    }
    if (!pump(20)) ::usleep(20000);
  }
}

std::string read_file_bytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return "";
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void write_file_bytes(const std::string& path, std::string_view bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string make_temp_dir(std::string_view tag) {
  std::string templ = (std::filesystem::temp_directory_path() / ("vardelo-" + std::string(tag) + "-XXXXXX")).string();
  if (!mkdtemp(templ.data())) return "";
  return templ;
}

void remove_tree(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}

}  // namespace testlib
