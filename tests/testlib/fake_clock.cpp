// The clock that moves when told to.
#include "testlib/fake_clock.h"

namespace testlib {

// Holds a date and a count of milliseconds into that day, and answers the time, the ticks and the
// waits from them. A wait becomes a call of advance_ms, which carries over midnight, while the
// idled and elapsed totals run beside the date. Jumping with set leaves both totals as they were.
FakeClock::FakeClock() : FakeClock(platform::LocalTime{}) {}
FakeClock::FakeClock(const platform::LocalTime& t) { set(t); }

void FakeClock::set(const platform::LocalTime& t) {
  base_ = t;
  ms_of_day_ = ((t.hour * 60LL + t.minute) * 60 + t.second) * 1000 + t.hundredths * 10;
}

void FakeClock::advance_ms(std::int64_t ms) {
  elapsed_ += ms;
  ms_of_day_ += ms;
  while (ms_of_day_ >= 86400000LL) {
    ms_of_day_ -= 86400000LL;
    long z = platform::days_from_civil(base_.year, base_.month, base_.day) + 1;
    platform::civil_from_days(z, base_.year, base_.month, base_.day);
    base_.weekday = (base_.weekday + 1) % 7;
  }
}

platform::LocalTime FakeClock::now() {
  platform::LocalTime t = base_;
  std::int64_t ms = ms_of_day_;
  t.hour = static_cast<int>(ms / 3600000);
  t.minute = static_cast<int>(ms / 60000 % 60);
  t.second = static_cast<int>(ms / 1000 % 60);
  t.hundredths = static_cast<int>(ms / 10 % 100);
  return t;
}

std::uint32_t FakeClock::bios_ticks() {
  // Scales the day to 1573040 ticks and drops the fraction: 14:05 is 50700000 ms, which gives tick
  // 923068.
  return static_cast<std::uint32_t>(ms_of_day_ * 1573040LL / 86400000LL);
}

// Like the real idle wait, it first lets the serial driver flush.
void FakeClock::idle(int ms) {
  platform::run_before_wait();
  if (ms < 1) ms = 1;
  // Cuts the wait at the wake point: 80 idled, wake at 100 and ms 50 leave 20. Once that point is
  // reached, later idles run in full.
  if (wake_at_idled_ms > idled_ms_ && idled_ms_ + ms > wake_at_idled_ms)
    ms = static_cast<int>(wake_at_idled_ms - idled_ms_);
  if (on_idle) on_idle(ms);
  idled_ms_ += ms;
  advance_ms(ms);
}

void FakeClock::wait_input(int ms) {
  if (!on_wait_input) {
    idle(ms);
    return;
  }
  platform::run_before_wait();
  if (ms < 1) ms = 1;
  int waited = on_wait_input(ms);
  waited = waited < 1 ? 1 : waited > ms ? ms : waited;
  idled_ms_ += waited;
  advance_ms(waited);
}

}  // namespace testlib
