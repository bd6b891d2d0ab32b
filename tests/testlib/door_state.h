// The common start of the unit-test fixtures: every module of the door back to
// its start-up state, on a fake clock at 2026-03-07 14:05 (a Saturday).
#pragma once

#include "testlib/fake_clock.h"

namespace testlib {

// Sets `clock` to the fixtures' date and time, installs it, and resets the
// session, host records, console, line, output, input, watchdogs, status area,
// message base, editors, mail entry, node status, chat, display files,
// the text reader and the file layer, and installs the callers log's sink and the
// session's hooks as the door wires them.  Fixtures add their own sinks and devices after it.
void fresh_door_state(FakeClock& clock);

}  // namespace testlib
