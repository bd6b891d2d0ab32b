// The common start of the unit-test fixtures: every module of the door back to
// its start-up state, on a fake clock at 2026-03-07 14:05 (a Saturday) or the real one.
#pragma once

#include "testlib/fake_clock.h"

namespace testlib {

// Sets `clock` to the fixtures' date and time, installs it, and resets the
// settings (none set: a test sets its own through testlib/settings.h), the
// session, host records, console, line, output, input, watchdogs, status area,
// message base, editors, mail entry, node status, chat, display files, the
// text reader, the file layer and DOS names (no drive letters; the current
// directory as it is at the call), the file-fault hook, the hang-up signal,
// access settings and the fatal and run-time error roads; the output sinks
// and the sysop key handler are emptied, and the callers log's sink and the
// session's hooks installed as the door wires them.  Every fixture starts
// here: a fixture that works in a directory of its own changes to it first.
// Fixtures add their own sinks and devices after it.
void fresh_door_state(FakeClock& clock);
// The same on the real clock, for fixtures whose other side is real and
// takes real time: processes waiting on each other, a pseudo-terminal.
void fresh_door_state();

}  // namespace testlib
