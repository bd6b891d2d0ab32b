// The fatal road as every layer reaches it: a failure the door cannot go on
// from goes to one reporter, which the session installs (the report on the
// screen, in "$door.err" and the callers log, the caller told, the pause,
// exit 99).  Without a reporter (pcbhost, tests of the file formats) the
// failure is thrown as a FatalError.  Also the guarded file transfers that
// turn a missing file or a short read or write into such a failure.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace support {

// A failure nobody reports: what() is the report's text ("Error: ..."),
// detail() the line after it for the sysop (may be empty).
class FatalError : public std::runtime_error {
 public:
  FatalError(const std::string& text, std::string detail) : std::runtime_error(text), detail_(std::move(detail)) {}
  const std::string& detail() const { return detail_; }

 private:
  std::string detail_;
};

// Takes the report's text, every value already in it (no macros are
// expanded in it), and the detail line; must not return.
using FatalReporter = void (*)(std::string_view text, std::string_view detail);
// nullptr: failures are thrown as FatalError.
void set_fatal_reporter(FatalReporter reporter);

// "Error: " + text (the text cut to 128 characters).  The detail is a line
// after the text for the sysop: what the file or line the text names is on
// Linux and why it failed.
[[noreturn]] void fatal_error(std::string_view text, std::string detail = {});
// "Error: [code] Can't open: <the file the file layer last named>", with the
// file layer's account of the failure as the detail.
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
// The write by name leaves a record that already holds these bytes as it
// is (no write: the file's stamp stays), compared with what the file holds
// at that moment through the same open.
void write_record_or_fail(std::string_view name, unsigned index, const void* buf, unsigned size);
void read_record_at(int handle, unsigned index, void* buf, unsigned size);
void write_record_at(int handle, unsigned index, const void* buf, unsigned size);

}  // namespace support
