// One run of the door's code among many in a process (the fuzzers, the
// damaged-file tests): the door back to its start-up state, on a fake clock,
// in a scratch system directory of its own; the fatal road turned into a
// return (a fatal report is an allowed outcome); an idle without end taken
// as a hang; and inputs that hold several files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/curses.h"
#include "testlib/ends.h"
#include "testlib/fake_clock.h"
#include "testlib/fake_console.h"

namespace testlib {

// How a run of the door under test ended.
using Outcome = testlib::Ending;  // failed: see run_failure()

// Runs `body` from a fresh door state in the scratch directory (emptied
// first).  The fatal road and every other end of the process come back here.
// The sysop's screen is a device in memory.  Three seconds of fake time after
// its input ran out the caller hangs up (the session ends); a door that idles
// `idle_limit_ms` more is a hang and the fuzzer stops with a report.
Outcome run_door(const std::function<void()>& body, std::int64_t idle_limit_ms = 10 * 60 * 1000);

// The sysop's screen of the current run (keys typed there go in `input`).
FakeConsoleDevice& memory_console();
// The fake clock of the current run (it moves only when the door idles).
FakeClock& fake_clock();
// Tells the hang watch whether the door still has input to take; without it
// every idle counts towards the limit.
void set_input_left(std::function<bool()> left);

// The scratch system directory (drive C: and the current directory).
const std::string& scratch_dir();
// Writes a file below the scratch directory (its folders made as needed).
void put_file(const std::string& rel, std::string_view bytes);
std::string get_file(const std::string& rel);
bool file_exists(const std::string& rel);

// The pieces of an input that holds several files, split at kSeparator;
// missing pieces are empty.
inline constexpr std::string_view kSeparator = "\n--vardelo-next-file--\n";
std::vector<std::string_view> split_input(const std::uint8_t* data, std::size_t size, std::size_t pieces);

// A broken promise of the door: a report and abort (libFuzzer takes it as a
// crash), or, once failures_return(true), the end of the run, which run_door
// then reports as failed with run_failure() saying why.
[[noreturn]] void fail(const char* what);
void failures_return(bool on);
const std::string& run_failure();
inline void check(bool ok, const char* what) {
  if (!ok) fail(what);
}

}  // namespace testlib
