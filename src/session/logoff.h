// The logoff of a caller by the door: call statistics, the logoff screen, the
// minutes used, the callers log lines, the logoff batch and the hand-over of
// the host's scheduled event.
#pragma once

#include <cstdint>
#include <string_view>

namespace session {

// Run by door_exit when the session is ending and the run is not local.
// Nothing at all under PCB-G (the host logs the caller off itself).
void logoff();

// "Minutes Used: n", the logoff batch ($$LOGOFF.BAT in the system directory)
// when there is one, then the "... Off <reason>" line and the line of
// asterisks in the callers log.
void logoff_report(std::int16_t minutes);

// The callers log's separator line.
inline constexpr std::string_view kAsterisks =
    "**************************************************************";
static_assert(kAsterisks.size() == 62);

// The minutes of a session that started at logon_minute and ends at
// now_minute (both minutes since midnight), and the part of it that fell on
// today; midnight passed when now is below the start.
struct LogoffMinutes {
  int session = 0;
  int today = 0;
};
LogoffMinutes logoff_minutes(int logon_minute, int now_minute);

}  // namespace session
