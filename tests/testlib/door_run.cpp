// One run of the door among many: fresh state, scratch directory, fatal road as a return.
#include "testlib/door_run.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <utility>
#include <vector>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "hostfiles/readbas.h"
#include "platform/curses.h"
#include "platform/dos_names.h"
#include "platform/signals.h"
#include "session/fatal.h"
#include "support/session_state.h"
#include "support/runtime.h"
#include "terminal/console.h"
#include "terminal/output.h"
#include "terminal/serial.h"
#include "testlib/door_state.h"
#include "testlib/ends.h"
#include "testlib/fake_clock.h"
#include "testlib/fake_console.h"
#include "testlib/settings.h"

namespace testlib {

namespace fs = std::filesystem;

namespace {

FakeClock g_clock;
std::function<bool()> g_input_left;
std::int64_t g_idle_limit = 0;
std::int64_t g_idle_after_input = 0;
constexpr std::int64_t kHangUpAfterMs = 3000;
FakeConsoleDevice* g_console = nullptr;
std::string g_caller_saw;  // what the local screen showed, for VARDELO_RUN_TRACE

std::set<int> open_fds() {
  std::set<int> fds;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/proc/self/fd", ec)) fds.insert(std::stoi(e.path().filename().string()));
  // The listing's own handle is closed by now.
  std::erase_if(fds, [](int fd) { return ::fcntl(fd, F_GETFD) < 0; });
  return fds;
}

const std::string& make_scratch() {
  // Kept for the exit handler that removes it.
  static const std::string& dir = *new std::string([] {
    fs::path base = fs::temp_directory_path() / ("vardelo-run-" + std::to_string(getpid()));
    std::error_code ec;
    fs::remove_all(base, ec);
    fs::create_directories(base);
    // Drive C: of the door's DOS names is the scratch directory.
    static const pid_t owner = getpid();
    std::atexit([] {
      // A forked child (a death test) leaves its parent's directory alone.
      if (getpid() != owner) return;
      std::error_code e;
      fs::remove_all(scratch_dir(), e);
    });
    return base.string();
  }());
  return dir;
}

}  // namespace

const std::string& scratch_dir() { return make_scratch(); }

FakeClock& fake_clock() { return g_clock; }
FakeConsoleDevice& memory_console() { return *g_console; }

void set_input_left(std::function<bool()> left) { g_input_left = std::move(left); }

void put_file(const std::string& rel, std::string_view bytes) {
  fs::path p = fs::path(scratch_dir()) / rel;
  fs::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string get_file(const std::string& rel) {
  std::ifstream f(fs::path(scratch_dir()) / rel, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

bool file_exists(const std::string& rel) {
  std::error_code ec;
  return fs::exists(fs::path(scratch_dir()) / rel, ec);
}

std::vector<std::string_view> split_input(const std::uint8_t* data, std::size_t size, std::size_t pieces) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> out;
  while (out.size() + 1 < pieces) {
    std::size_t at = in.find(kSeparator);
    if (at == std::string_view::npos) break;
    out.push_back(in.substr(0, at));
    in.remove_prefix(at + kSeparator.size());
  }
  out.push_back(in);
  out.resize(pieces);
  return out;
}

namespace {
bool g_failures_return = false;
std::string g_failure;
struct BrokenPromise {};
}  // namespace

void failures_return(bool on) { g_failures_return = on; }
const std::string& run_failure() { return g_failure; }

void fail(const char* what) {
  if (g_failures_return) {
    g_failure = what;
    throw BrokenPromise{};
  }
  std::fprintf(stderr, "%s\n", what);
  std::fflush(stderr);
  std::abort();
}

Outcome run_door(const std::function<void()>& body, std::int64_t idle_limit_ms) {
  const std::string& dir = scratch_dir();
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) fs::remove_all(e.path(), ec);
  fs::create_directories(dir, ec);
  // The run's own current directory; the caller's comes back afterwards, so
  // tests that follow in the same process see theirs.
  const fs::path old_cwd = fs::current_path(ec);
  fs::current_path(dir);

  testlib::fresh_door_state(g_clock);
  // Drive C: of the door's DOS names is the scratch directory.
  testlib::set_setting("KELDRIVES", "C=" + dir);
  testlib::reset_dos_names();
  support::session_state().system_dir = "C:";
  terminal::set_local_screen_sink([](std::string_view t) {
    if (std::getenv("VARDELO_RUN_TRACE")) g_caller_saw += t;
  });
  g_caller_saw.clear();
  terminal::set_serial_sink([](std::string_view) {});

  g_input_left = nullptr;
  g_idle_limit = idle_limit_ms;
  g_idle_after_input = 0;
  g_clock.on_idle = [](int ms) {
    if (g_input_left && g_input_left()) return;
    g_idle_after_input += ms;
    // The caller has typed everything: after a few seconds he hangs up.
    // Every wait must end on that; one that goes on is a hang.
    if (g_idle_after_input > kHangUpAfterMs) support::end_session();
    if (g_idle_after_input > kHangUpAfterMs + g_idle_limit) fail("hang: the door idles without end");
  };
  g_console = new FakeConsoleDevice;
  terminal::console_init_with(std::unique_ptr<platform::ConsoleDevice>(g_console), true);

  const std::set<int> fds_before = open_fds();
  g_failure.clear();
  Outcome out;
  try {
    out = testlib::run_to_end(body);
  } catch (const BrokenPromise&) {
    platform::set_exit_hook(nullptr);
    out = Outcome::failed;
  }
  if (std::getenv("VARDELO_RUN_TRACE")) {
    std::fprintf(stderr, "fuzz: run ended: %s; the caller saw:\n%s\n",
                 out == testlib::Ending::returned ? "returned" : out == testlib::Ending::fatal ? "fatal" : "exited",
                 g_caller_saw.c_str());
    std::fprintf(stderr, "fuzz: files:");
    for (const auto& e : fs::directory_iterator(dir, ec))
      std::fprintf(stderr, " %s(%ju)", e.path().filename().c_str(), e.is_regular_file() ? static_cast<std::uintmax_t>(e.file_size()) : 0);
    std::fprintf(stderr, "\n");
  }
  hostfiles::readbas_close();
  terminal::set_local_screen_sink({});
  terminal::set_serial_sink({});
  terminal::serial_reset_for_tests();
  // The fatal road leaves files open (the process would end there); a run
  // that returned must have closed what it opened.
  for (int fd : open_fds()) {
    if (fds_before.count(fd)) continue;
    ::close(fd);
    if (out == testlib::Ending::returned) {
      g_failure = "a file handle was left open";
      if (!g_failures_return) fail(g_failure.c_str());
      out = Outcome::failed;
    }
  }
  fs::current_path(old_cwd, ec);
  testlib::unset_setting("KELDRIVES");
  testlib::reset_dos_names();
  return out;
}

}  // namespace testlib
