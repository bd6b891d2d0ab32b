// The fatal road: report on the local screen, in "$door.err" and the callers
// log, tell the caller, pause 15 seconds when a console is open, end with
// exit code 99.  The layers below reach it through support/fatal.h, which
// the session points here.
#pragma once

#include <string>
#include <string_view>

#include "support/placeholders.h"

namespace session {

// Two BELs and a line end on the local screen, then fatal_report("Error: " + text).
[[noreturn]] void fatal_error(std::string_view text);
// The text's placeholder tokens take their values from ph.
[[noreturn]] void fatal_report(std::string_view text, const support::Placeholders& ph = {});
// fatal_error with a line after the text for the sysop: what the file or line
// the text names is on Linux and why it failed.  The detail goes to the local
// screen and "$door.err", not to the callers log's fixed-width lines.
[[noreturn]] void fatal_error(std::string_view text, std::string detail);
[[noreturn]] void fatal_error(std::string_view text, const support::Placeholders& ph, std::string detail = {});
// Leaves the report state (for a harness whose exit hook turned the end of
// the process into a return).
void reset_fatal_road_for_tests();

// The support layer's fatal reporter (the wiring installs it): a failure of
// the layers below, its text complete, ends in the same report.
[[noreturn]] void report_failure(std::string_view text, std::string_view detail);

// The run-time error road: the support layer's runtime_error handler and the
// platform's fault handler (the wiring installs both) end in
// fatal_report("Runtime error: ...").
void report_runtime_error(int code, const char* what);
void report_fault(int code, unsigned long address);
// Takes fatal signals and uncaught exceptions to the fault handler.
void trap_runtime_error();
// Builds the report text of a run-time error (code and an address).
std::string runtime_error_text(int code, unsigned long address);

}  // namespace session
