// What a door costs while it waits for its caller: the real door at the pause
// for 10 s with its line on a socket, its processor time read from
// /proc/PID/stat over the wait and from wait4's rusage for the whole run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Starts the door as a child process with one end of a socket pair as its line, and waits for the
// pause prompt to arrive on the other end. Processor time is sampled on both sides of a 10 s
// sleep, then a CR lets the door go on and wait4 collects the figure for its whole life. The door
// runs in a temporary directory that pcbhost fills beforehand and that is deleted at the end.
fs::path bin_dir() { return fs::read_symlink("/proc/self/exe").parent_path(); }

// utime + stime of a running process in milliseconds.
double cpu_ms_of(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // The command name in parentheses may itself hold spaces or a ')', so fields are counted from
  // the last one. Skipping ") " lands on field 3, which is why the loop starts at 3. With 100
  // ticks a second, 3 + 2 ticks give 50 ms.
  auto close_paren = text.rfind(')');
  if (close_paren == std::string::npos) return -1;
  std::istringstream rest(text.substr(close_paren + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  return (utime + stime) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Everything read is kept in seen and searched as a whole, so text split over two reads is still
// found. Returns false on time-out, end of file or a read error; polling in 100 ms slices lets the
// deadline be noticed on a silent line.
bool read_until(int fd, const std::string& text, std::string& seen, int timeout_ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (seen.find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > end) return false;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buf[4096];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return false;
    seen.append(buf, static_cast<std::size_t>(n));
  }
  return true;
}

void BM_DoorIdleAtThePause(benchmark::State& state) {
  const fs::path bin = bin_dir();
  if (!fs::exists(bin / "vardelo") || !fs::exists(bin / "pcbhost")) {
    state.SkipWithError("vardelo or pcbhost not built");
    return;
  }
  char tmpl[] = "/tmp/line-bench.XXXXXX";
  if (!mkdtemp(tmpl)) {
    state.SkipWithError("no temporary directory");
    return;
  }
  // Copied only now, because mkdtemp writes the real name over the X's in tmpl.
  const std::string dir = tmpl;
  std::string cmd = (bin / "pcbhost").string() + " init " + dir + " >/dev/null && " +
                    (bin / "pcbhost").string() + " prepare " + dir + " >/dev/null";
  if (std::system(cmd.c_str()) != 0) {
    state.SkipWithError("pcbhost failed");
    return;
  }
  { std::ofstream(dir + "/DOOR/BENCH.CFG", std::ios::binary) << "I\r\nC:\\GEN\\WELCOME\r\n\r\n"; }

  double wait_cpu = 0, total_cpu = 0;
  for (auto _ : state) {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) {
      state.SkipWithError("socketpair");
      break;
    }
    pid_t pid = fork();
    if (pid == 0) {
      ::close(sv[0]);
      int null_fd = open("/dev/null", O_RDWR);
      dup2(null_fd, 0);
      dup2(null_fd, 1);
      dup2(null_fd, 2);
      setsid();
      if (chdir((dir + "/DOOR").c_str()) != 0) _exit(127);
      setenv("KELDRIVES", ("C=" + dir).c_str(), 1);
      setenv("EXTUSER", "C:\\MAIN\\EXTUSER", 1);
      setenv("CONFINFO", "C:\\MAIN\\CONFINFO", 1);
      setenv("KELCONSOLE", "none", 1);
      // The descriptor is passed by number and survives execl because the socket pair was made
      // without close-on-exec.
      setenv("KELCOMM", ("fd:" + std::to_string(sv[1])).c_str(), 1);
      std::string door = (bin / "vardelo").string();
      execl(door.c_str(), door.c_str(), "BENCH.CFG", dir.c_str(), static_cast<char*>(nullptr));
      // Reached only if execl fails; _exit keeps the child from running the exit handlers it
      // inherited from the benchmark.
      _exit(127);
    }
    ::close(sv[1]);
    std::string seen;
    // The parent has closed its copy of sv[1], so a door that dies early ends this wait at once
    // instead of after 20 s.
    if (!read_until(sv[0], "Press (Enter) to continue:", seen, 20000)) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      ::close(sv[0]);
      state.SkipWithError("the door never reached its pause");
      break;
    }
    // Taken after the prompt, so start-up work stays out of the waiting figure.
    double before = cpu_ms_of(pid);
    std::this_thread::sleep_for(std::chrono::seconds(10));
    wait_cpu = cpu_ms_of(pid) - before;
    if (write(sv[0], "\r", 1) != 1) {}
    int status = 0;
    rusage ru{};
    wait4(pid, &status, 0, &ru);
    ::close(sv[0]);
    total_cpu = (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1000.0 +
                (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1000.0;
  }
  state.counters["wait_10s_cpu_ms"] = wait_cpu;
  state.counters["whole_run_cpu_ms"] = total_cpu;
  std::error_code ec;
  fs::remove_all(dir, ec);
}
// The counters keep only the last pass's values and a pass lasts over 10 s, so one iteration is
// run.
BENCHMARK(BM_DoorIdleAtThePause)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
