// Today's date and time in the host's text forms, clocks of the day, and the
// delays that give the processor away.  All read platform::clock().
#pragma once

#include <cstdint>
#include <string_view>

#include "support/shortstr.h"

namespace support {

ShortStr<8> date_str();           // MM-DD-YY
ShortStr<8> time_str();           // HH:MM, 24-hour
std::int32_t clock_seconds();     // seconds since midnight
std::uint16_t clock_minutes();    // minutes since midnight
std::int32_t clock_ms();          // milliseconds since midnight, in steps of 10
ShortStr<6> today_yymmdd();       // YYMMDD, as the host's records store dates
ShortStr<8> mdy_from_yymmdd(std::string_view yymmdd);  // YYMMDD -> MM-DD-YY

// Waits until more than `ms` milliseconds have passed, or until midnight when
// the wait spans it (the clock of the day starts again).
void sleep_ms(std::int32_t ms);
// Gives the processor away for a moment: blocks up to 10 ms on the door's
// inputs (returns early when one has input).
void release_time_slice();

}  // namespace support
