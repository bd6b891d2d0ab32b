// The installed question whether the caller has gone, and the wait it cuts short.
#include "support/caller_gone.h"

#include <algorithm>

#include "platform/clock.h"
#include "support/hooks.h"

namespace support {

void set_caller_gone_query(CallerGoneQuery query) { support_hooks().caller_gone = query; }

bool caller_gone() {
  CallerGoneQuery query = support_hooks().caller_gone;
  return query && query();
}

bool wait_unless(std::int32_t ms, const std::function<bool()>& over) {
  platform::Clock& clock = platform::clock();
  const std::int64_t until = clock.elapsed_ms() + ms;
  if (over()) return false;
  for (;;) {
    const std::int64_t left = until - clock.elapsed_ms();
    if (left <= 0) return true;
    // The idle wait also ends at once on a signal (the host's SIGHUP) or on
    // input, where an end of input shows.
    clock.idle(static_cast<int>(std::min<std::int64_t>(left, kCallerGoneLookMs)));
    // Whoever waited looks again after a whole wait: no question at its end.
    if (clock.elapsed_ms() < until && over()) return false;
  }
}

bool wait_unless_caller_gone(std::int32_t ms) { return wait_unless(ms, caller_gone); }

}  // namespace support
