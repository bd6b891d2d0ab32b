// A clock that moves only when told to, or by the time the door idles, so
// time limits and time-outs are tested without waiting.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/clock.h"

namespace testlib {

class FakeClock : public platform::Clock {
 public:
  FakeClock();
  explicit FakeClock(const platform::LocalTime& t);
  platform::LocalTime now() override;
  std::uint32_t bios_ticks() override;
  void idle(int ms) override;
  std::int64_t elapsed_ms() override { return elapsed_; }

  void set(const platform::LocalTime& t);  // jumps to a date and time (weekday kept as given)
  void advance_ms(std::int64_t ms);        // moves forward, across midnight into the next day
  std::int64_t idled_ms() const { return idled_ms_; }
  // Called on every idle() before time moves: a test can feed input here.
  std::function<void(int ms)> on_idle;
  // An event that wakes an idle wait, as a hang-up or a signal wakes the real
  // one: an idle that would pass this many idled milliseconds ends there.
  std::int64_t wake_at_idled_ms = -1;
  // Called by a wait for input instead of on_idle: a test feeds input and
  // answers after how many of the ms it came; the wait ends then, as the
  // real one does.
  std::function<int(int ms)> on_wait_input;
  void wait_input(int ms) override;

 private:
  platform::LocalTime base_;
  std::int64_t ms_of_day_ = 0;
  std::int64_t idled_ms_ = 0;
  std::int64_t elapsed_ = 0;
};

}  // namespace testlib
