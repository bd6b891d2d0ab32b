// The fatal road's entry below the session, and the guarded file transfers.
#include "support/fatal.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "support/files.h"
#include "support/hooks.h"
#include "support/numbers.h"

namespace support {

namespace {

constexpr std::size_t kReportMax = 255;  // a report line, as the screen and the log take it
constexpr std::size_t kValueMax = 128;   // one value put into a report

// Numbers in a report with commas, as the door has always shown them.
std::string number(long v) { return insert_commas(std::to_string(v)).str(); }

std::string value(std::string_view v) { return std::string(v.substr(0, kValueMax)); }

// The report of a failure whose text the door built itself (values in it).
[[noreturn]] void report(std::string text, std::string detail) {
  if (text.size() > kReportMax) text.resize(kReportMax);
  if (FatalReporter reporter = support_hooks().fatal_reporter) reporter(text, detail);
  throw FatalError(text, std::move(detail));
}

[[noreturn]] void failure(std::string_view text, std::string detail) {
  report("Error: " + std::string(text), std::move(detail));
}

// Seeks to the end and answers the whole records the file holds, in full:
// a host's USERS file may hold more than 65,535 records.
std::uint32_t record_count(int handle, unsigned size) {
  file_seek(handle, 0, kSeekEnd);
  std::int32_t bytes = file_position();
  if (bytes < 0 || size == 0) return 0;
  return static_cast<std::uint32_t>(bytes) / size;
}

[[noreturn]] void beyond_eof(const char* what, std::string_view name, unsigned index, std::uint32_t records,
                             std::string detail) {
  std::string t = "ATTEMPTED ";
  t += what;
  t += " BEYOND EOF, FN=" + value(name) + " N=" + number(index) + " EOF=" + number(records);
  failure(t, std::move(detail));
}

std::string records_detail(int handle, std::uint32_t records) {
  return describe_handle(handle) + ": " + std::to_string(records) + " records";
}

// The DOS result register of the write that just failed: its error code, or
// the bytes it wrote (never an earlier error of the session).
std::uint16_t write_result() {
  int err = last_dos_error();
  return static_cast<std::uint16_t>(err ? err : file_position());
}

[[noreturn]] void write_failure(int handle, int count, std::uint16_t result) {
  failure("WRITE FAILURE, FN=" + value(handle_name(handle)) + " AX=" + number(result) +
              " CX=" + number(static_cast<std::uint16_t>(count)),
          describe_file_failure());
}

}  // namespace

void set_fatal_reporter(FatalReporter reporter) { support_hooks().fatal_reporter = reporter; }

void fatal_error(std::string_view text, std::string detail) { failure(text.substr(0, 128), std::move(detail)); }

void fatal_error_code(int code) {
  failure("[" + number(static_cast<std::uint16_t>(code)) + "] Can't open: " + value(current_filename()),
          describe_file_failure());
}

int open_or_fail(std::string_view name, int mode, int code) {
  int h = file_open(name, mode);
  if (h < 0) fatal_error_code(code);
  return h;
}

void read_or_fail(int handle, void* buf, int count) {
  const std::int32_t at = file_position();
  int n = file_read(handle, buf, count);
  if (n < count) {
    failure("READ FAILURE, FN=" + value(handle_name(handle)) + " B=" + number(static_cast<std::uint16_t>(count)) +
                " N=" + number(static_cast<std::uint16_t>(n < 0 ? 0 : n)) + " P=" + number(at),
            n < 0 ? describe_file_failure() : describe_handle(handle) + ": the file ends early");
  }
}

namespace {

enum class Same { kWritten, kKept };

void put_whole_or_fail(int handle, std::int32_t offset, const void* buf, int count, Same same) {
  std::string old(static_cast<std::size_t>(count > 0 ? count : 0), '\0');
  file_seek(handle, offset, kSeekStart);
  int had = file_read(handle, old.data(), count);
  if (had < 0) had = 0;
  if (same == Same::kKept && had == count && std::memcmp(old.data(), buf, old.size()) == 0) {
    set_write_failed(false);
    return;
  }
  file_seek(handle, offset, kSeekStart);
  file_write(handle, buf, count);
  if (!write_failed()) return;
  // What was there goes back before the report, and a record that was being
  // added is cut off again: never half a record.
  std::uint16_t result = write_result();
  file_seek(handle, offset, kSeekStart);
  if (had > 0) file_write(handle, old.data(), had);
  if (had < count) file_truncate(handle, std::int64_t{offset} + had);
  write_failure(handle, count, result);
}

void put_record_at(int handle, unsigned index, const void* buf, unsigned size, Same same) {
  std::uint32_t records = record_count(handle, size);
  // index == records appends one record.
  if (records < index) beyond_eof("WRITE", handle_name(handle), index, records, records_detail(handle, records));
  put_whole_or_fail(handle, static_cast<std::int32_t>(index * size), buf, static_cast<int>(size), same);
}

}  // namespace

void write_whole_or_fail(int handle, std::int32_t offset, const void* buf, int count) {
  put_whole_or_fail(handle, offset, buf, count, Same::kWritten);
}

void write_or_fail(int handle, const void* buf, int count) {
  file_write(handle, buf, count);
  if (write_failed()) write_failure(handle, count, write_result());
}

namespace {

void read_record_named(int h, std::string_view name, unsigned index, void* buf, unsigned size) {
  std::uint32_t records = record_count(h, size);
  if (records < index) beyond_eof("READ", name, index, records, records_detail(h, records));
  file_seek(h, static_cast<std::int32_t>(std::uint32_t{index} * size), kSeekStart);
  read_or_fail(h, buf, static_cast<int>(size));
}

}  // namespace

void read_record_or_fail(std::string_view name, unsigned index, void* buf, unsigned size) {
  int h = open_or_fail(name, kModeRead, 9999);
  read_record_named(h, name, index, buf, size);
  file_close(h);
}

void read_record_at(int handle, unsigned index, void* buf, unsigned size) {
  read_record_named(handle, handle_name(handle), index, buf, size);
}

void write_record_at(int handle, unsigned index, const void* buf, unsigned size) {
  put_record_at(handle, index, buf, size, Same::kWritten);
}

void write_record_or_fail(std::string_view name, unsigned index, const void* buf, unsigned size) {
  int h = open_or_fail(name, kModeReadWrite, 9998);
  put_record_at(h, index, buf, size, Same::kKept);
  file_close(h);
}

}  // namespace support
