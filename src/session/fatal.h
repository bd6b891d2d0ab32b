// The fatal road: report on the local screen, in "$door.err" and the callers
// log, tell the caller, pause 15 seconds, end with exit code 99.  Also the
// guarded file transfers that turn a short read or write into such a report.
#pragma once

#include <cstdint>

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
// "[$5W$] Can't open: $3$" with $3$ = current_filename and $5W$ = code, and
// the file layer's account of the failure as the detail.
[[noreturn]] void fatal_error_code(int code);

// file_open, fatal_error_code(code) on failure.
int open_or_fail(std::string_view name, int mode, int code);
void read_or_fail(int handle, void* buf, int count);
void write_or_fail(int handle, const void* buf, int count);
// write_or_fail of a record at `offset`, with what was there put back (or the
// file cut back to its old end) before the report, so a failed write never
// leaves half a record.
void write_whole_or_fail(int handle, std::int32_t offset, const void* buf, int count);
// Fixed-size record transfers by 0-based index (open codes 9999 / 9998).
void read_record_or_fail(std::string_view name, unsigned index, void* buf, unsigned size);
void write_record_or_fail(std::string_view name, unsigned index, const void* buf, unsigned size);
void write_record_at(int handle, unsigned index, const void* buf, unsigned size);

// Leaves the report state (for a harness whose exit hook turned the end of
// the process into a return).
void reset_fatal_road_for_tests();

// Installs the run-time error road: fatal signals, uncaught exceptions and the
// support layer's runtime_error all end in fatal_report("Runtime error: ...").
void trap_runtime_error();
// Builds the report text of a run-time error (code and an address).
std::string runtime_error_text(int code, unsigned long address);

}  // namespace session
