// Whether the caller has gone (a lost carrier, the host's hang-up signal), as
// the waits of the lower layers must see it: the line belongs to the terminal
// above them, so the wiring installs the question.  A wait for a busy file or
// a busy message base ends as soon as the answer is yes, so the door still
// writes the caller's records back before the host gives up on it.
#pragma once

#include <cstdint>
#include <functional>

namespace support {

using CallerGoneQuery = bool (*)();
// nullptr: nobody can tell, the caller counts as there.
void set_caller_gone_query(CallerGoneQuery query);
bool caller_gone();

// How often a wait asks when nothing wakes it.  The idle wait ends at once
// on a hang-up of the line (an end of input, a closed pseudo-terminal or
// socket) and on the host's signals, and the wait asks then; this bound is
// for a carrier drop that nothing signals (a modem's, on a local line).
inline constexpr int kCallerGoneLookMs = 1000;

// Waits `ms` milliseconds, blocked for the time left, unless `over` says yes
// first: asked at the start, whenever the wait wakes early and at least every
// kCallerGoneLookMs.  False when the wait was cut short (or was over already).
bool wait_unless(std::int32_t ms, const std::function<bool()>& over);

// wait_unless with the question whether the caller has gone.
bool wait_unless_caller_gone(std::int32_t ms);

}  // namespace support
