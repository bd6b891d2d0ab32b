// Date, time of day and delays, all through the one platform clock.
#include "support/dates.h"

#include <algorithm>
#include <string>

#include "platform/clock.h"
#include "support/numbers.h"

namespace support {

ShortStr<8> date_str() {
  platform::LocalTime t = platform::clock().now();
  return cat({two_digits(t.month), "-", two_digits(t.day), "-", two_digits(t.year - 1900)});
}

ShortStr<8> time_str() {
  platform::LocalTime t = platform::clock().now();
  return cat({two_digits(t.hour), ":", two_digits(t.minute)});
}

ShortStr<6> today_yymmdd() {
  platform::LocalTime t = platform::clock().now();
  return cat({two_digits((t.year - 1900) % 100), two_digits(t.month), two_digits(t.day)});
}

ShortStr<8> mdy_from_yymmdd(std::string_view d) {
  std::string s(d.substr(0, 6));
  s.resize(6, ' ');
  return s.substr(2, 2) + "-" + s.substr(4, 2) + "-" + s.substr(0, 2);
}

std::int32_t clock_seconds() {
  platform::LocalTime t = platform::clock().now();
  return t.hour * 3600 + t.minute * 60 + t.second;
}

std::uint16_t clock_minutes() {
  platform::LocalTime t = platform::clock().now();
  return static_cast<std::uint16_t>(t.hour * 60 + t.minute);
}

std::int32_t clock_ms() {
  platform::LocalTime t = platform::clock().now();
  return t.hour * 3600000 + t.minute * 60000 + t.second * 1000 + t.hundredths * 10;
}

// There is no multitasker to detect on Linux: the idle wait of the platform
// clock blocks in poll, which is what giving up the time slice means here.
void release_time_slice() { platform::clock().idle(10); }

void sleep_ms(std::int32_t ms) {
  constexpr std::int64_t kDayMs = 86400000;
  const std::int64_t start = clock_ms();
  const std::int64_t until = start + ms;
  while (true) {
    // Blocked for the time left: until the clock, in steps of 10, reads
    // later than the end, or reaches midnight.
    std::int64_t now = clock_ms();
    platform::clock().idle(static_cast<int>(std::min(until + 10 - now, kDayMs - now)));
    now = clock_ms();
    if (now > until || now < start) return;   // done, or midnight passed
  }
}

}  // namespace support
