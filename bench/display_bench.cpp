// A 1 MB display file shown non-stop to a caller on a pseudo-terminal whose
// other side reads as fast as it can, beside `cat` of the same file into the
// same kind of pseudo-terminal.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "display/display_file.h"
#include "hostfiles/door_record.h"
#include "platform/line.h"
#include "platform/pty.h"
#include "support/session_state.h"
#include "terminal/more.h"
#include "terminal/output.h"
#include "terminal/serial.h"

namespace {

constexpr std::size_t kFileBytes = 1u << 20;

const std::string& display_path() {
  static std::string path = [] {
    std::string p = "/tmp/vardelo_bench_display.txt";
    std::atexit([] { std::remove("/tmp/vardelo_bench_display.txt"); });
    std::string text;
    for (int i = 0; text.size() < kFileBytes; ++i) {
      // Mostly plain text, a colour code now and then, as sysops write them.
      std::string line = (i % 4 == 0) ? "@X0E" : "";
      line += "Line " + std::to_string(i) + " of the long bulletin: ";
      while (line.size() < 78) line += 'x';
      text += line + "\r\n";
    }
    text.resize(kFileBytes);
    FILE* f = std::fopen(p.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    return p;
  }();
  return path;
}

// A pseudo-terminal in raw mode whose master is drained by a thread.
class DrainedPty {
 public:
  DrainedPty() {
    // The slave is held open so the line never sees a hang-up between runs.
    if (!pty_.open({.nonblocking = false})) return;
    reader_ = std::thread([this] { drain(); });
  }
  ~DrainedPty() {
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    pty_.close();
  }
  bool ok() const { return pty_.slave() >= 0; }
  const std::string& slave_path() const { return pty_.slave_path(); }
  std::uint64_t received() const { return received_.load(); }
  // Waits until at least n bytes in all have come through; false after 30 s.
  bool wait_for(std::uint64_t n) const {
    for (int i = 0; i < 300000 && received_.load() < n; ++i) usleep(100);
    return received_.load() >= n;
  }

 private:
  void drain() {
    char buf[65536];
    while (!stop_) {
      pollfd p{pty_.master(), POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      ssize_t n = ::read(pty_.master(), buf, sizeof buf);
      if (n > 0) received_ += static_cast<std::uint64_t>(n);
    }
  }

  platform::Pty pty_;
  std::thread reader_;
  std::atomic<bool> stop_{false};
  std::atomic<std::uint64_t> received_{0};
};

void BM_DisplayFileNonStopToPty(benchmark::State& state) {
  const std::string& file = display_path();
  DrainedPty pty;
  if (!pty.ok()) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  terminal::serial_reset_for_tests();
  terminal::SerialConfig cfg;
  cfg.comm_port = 1;
  cfg.bios_driver = false;
  if (!terminal::com_open_line(platform::open_line(pty.slave_path()), cfg)) {
    state.SkipWithError("cannot open the line");
    return;
  }
  support::session_state().local_caller = false;
  hostfiles::host_record().set_i16(hostfiles::host::time_allowed, 30000);  // no time limit mid-run
  terminal::output_state().graphics = true;
  terminal::set_local_screen_sink([](std::string_view) {});  // a headless console
  std::uint64_t before = 0;
  for (auto _ : state) {
    before = pty.received();
    terminal::more_state().line_count = terminal::kLinesNonStop;
    display::show_file(file);
    terminal::com_drain();
    // The last bytes may still sit in the kernel: count the run done when a
    // whole file's worth of text has come through (expansion only adds).
    if (!pty.wait_for(before + kFileBytes * 9 / 10)) {
      state.SkipWithError("the display did not reach the caller");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileBytes));
  terminal::com_close();
  terminal::set_local_screen_sink({});
  support::reset_session_state_for_tests();
}
BENCHMARK(BM_DisplayFileNonStopToPty)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CatToPty(benchmark::State& state) {
  const std::string& file = display_path();
  DrainedPty pty;
  if (!pty.ok()) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  std::string cmd = "cat '" + file + "' > '" + pty.slave_path() + "'";
  for (auto _ : state) {
    std::uint64_t before = pty.received();
    if (std::system(cmd.c_str()) != 0) {
      state.SkipWithError("cat failed");
      break;
    }
    if (!pty.wait_for(before + kFileBytes)) {
      state.SkipWithError("cat did not reach the reader");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileBytes));
}
BENCHMARK(BM_CatToPty)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
