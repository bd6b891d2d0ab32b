// The one clock of the door: date, time of day to hundredths, BIOS-style
// ticks, and the idle wait that gives the processor away.  Tests install a
// clock of their own, so time limits and time-outs are tested without waiting.
#pragma once

#include <cstdint>

namespace platform {

struct LocalTime {
  int year = 2026, month = 1, day = 1;                 // year in full (2026)
  int hour = 0, minute = 0, second = 0, hundredths = 0;
  int weekday = 0;                                     // 0 = Sunday
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Local date and time of day.
  virtual LocalTime now() = 0;
  // Ticks since midnight at the PC's 18.2 Hz (1,573,040 a day).
  virtual std::uint32_t bios_ticks() = 0;
  // Gives the processor away for at most `ms` milliseconds: blocks in poll on
  // the registered input sources and returns early when new input arrives on
  // one of them (input already waiting at the call does not cut it short,
  // unless it came after its reader last found the source empty).
  virtual void idle(int ms) = 0;
  // The wait of a reader that has just taken everything its sources had:
  // blocks for at most `ms` milliseconds and returns at once when any source
  // has input, including input that came after the reader last looked.
  virtual void wait_input(int ms) { idle(ms); }
  // The wait of a writer whose line has refused more output: blocks for at
  // most `ms` milliseconds and returns early when descriptor `fd` has room
  // again or new input arrives on a source.
  virtual void wait_room(int fd, int ms) { (void)fd; idle(ms); }
  // Milliseconds on a clock that only moves forward (not the time of day):
  // for intervals, cheap enough to read once per write to the caller.
  virtual std::int64_t elapsed_ms() = 0;
  // The time of day in milliseconds (0 .. 86,399,999) as now() gave it a
  // moment ago, for a check made after every line of output whose answer
  // changes at most once a minute: the real clock reads itself again at
  // least every kRecentCalls calls (and every now() on the way counts), so
  // the value is behind by no more than those calls took.  By default it is
  // read every time.
  static constexpr int kRecentCalls = 32;
  virtual std::int32_t recent_ms_of_day();
};

// Runs before every idle wait and input wait, and before the file calls that
// may block on a disk (open, create, sync, rename, delete): the serial
// driver's flush, so output never sits in a ring while the door waits or
// works on its files (a caller's key answered just before the door saves
// must not wait for the save).  nullptr for none.
void set_before_wait(void (*hook)());
void run_before_wait();

// The clock in use: the real one unless a test installed another.
Clock& clock();
// Installs `c` (nullptr puts the real clock back).  The caller keeps ownership.
void set_clock(Clock* c);

// Input sources the idle wait watches (the caller's line, the console keyboard).
void add_wait_fd(int fd);
void remove_wait_fd(int fd);

// Between a source's reader and the waits (the platform's own readers: the
// caller's line, the console keyboard), so that one poll per wait serves
// both the wait and the looks that follow it.
// The reader found the source empty, or took less than it asked for
// (`drained`), or took a whole buffer (not drained): a drained source goes
// into the next idle wait without a look first.
void note_source_drained(int fd, bool drained);
// The last wait that watched `fd` ended a moment ago (a few milliseconds)
// with nothing on it: no input and no end of the line, so a look now would
// find what that wait found.  A source that shows something later wakes the
// next wait at once.
bool source_quiet_after_wait(int fd);

// Days from 1980-01-01 to the date, and back, for callers that need a day count
// (a clock that steps across midnight).
long days_from_civil(int y, int m, int d);
void civil_from_days(long z, int& y, int& m, int& d);

}  // namespace platform
