// Whether the caller has gone (a lost carrier, the host's hang-up signal), as
// the waits of the lower layers must see it: the line belongs to the terminal
// above them, so the wiring installs the question.  A wait for a busy file or
// a busy message base ends as soon as the answer is yes, so the door still
// writes the caller's records back before the host gives up on it.
#pragma once

#include <cstdint>

namespace support {

using CallerGoneQuery = bool (*)();
// nullptr: nobody can tell, the caller counts as there.
void set_caller_gone_query(CallerGoneQuery query);
bool caller_gone();

// How often a wait asks.
inline constexpr int kCallerGoneLookMs = 200;

// Waits `ms` milliseconds (giving the processor away) unless the caller goes
// first: false when the wait was cut short (or the caller had gone already).
bool wait_unless_caller_gone(std::int32_t ms);

}  // namespace support
